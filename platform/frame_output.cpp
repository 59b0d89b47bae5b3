/*
 * Describes the current screen in a Frame and passes it to the registered observer; with none
 * registered, no work is done.
 */
#include "platform/frame_output.h"

#include "platform/dac_colours.h"
#include "platform/dac_ports.h"
#include "platform/machine_observer.h"
#include "platform/video_memory.h"

namespace {
// Outlives the call, as the Frame only points here; in text mode it keeps the last graphics
// conversion.
uint8_t colours[768];
}

void PresentFrame(int64_t number, bool sameAsPrevious) {
  MachineObserver* observer = CurrentMachineObserver();
  if (observer == nullptr) return;
  Frame f;
  f.sameAsPrevious = sameAsPrevious;
  f.number = number;
  f.time = number * kRefreshUnits;
  f.seconds = SecondsOf(f.time);
  f.mode = CurrentScreenMode;
  // A pointer to live memory, not a copy: later drawing shows through it.
  f.pixels = VideoMemory;
  f.dac = DacRegisters;
  f.text = TextScreen;
  // Once here, so that no presenter converts the same colours again.
  if (f.mode == ScreenMode::Graphics) DacColoursTo8Bit(DacRegisters, colours);
  f.colours = colours;
  observer->OnRefresh(f);
}
