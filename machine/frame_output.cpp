#include "machine/frame_output.h"

#include "machine/machine_observer.h"
#include "machine/vga/dac_colours.h"
#include "machine/vga/dac_ports.h"
#include "machine/vga/video_memory.h"

namespace {
uint8_t colours[768];
int64_t coloursFrame = -1;  // the refresh whose DAC they were made from
}  // namespace

void PresentFrame(int64_t number, bool sameAsPrevious) {
  MachineObserver* observer = CurrentMachineObserver();
  if (observer == nullptr) return;
  Frame f;
  f.sameAsPrevious = sameAsPrevious;
  f.number = number;
  f.time = number * kRefreshUnits;
  f.seconds = SecondsOf(f.time);
  f.mode = CurrentScreenMode;
  f.pixels = VideoMemory;
  f.dac = DacRegisters;
  f.text = TextScreen;
  // Once here, so that no presenter converts the same colours again; a
  // repeat of the refresh before has them already.
  if (f.mode == ScreenMode::Graphics) {
    if (!sameAsPrevious || coloursFrame != number - 1) DacColoursTo8Bit(DacRegisters, colours);
    coloursFrame = number;
  } else {
    coloursFrame = -1;
  }
  f.colours = colours;
  observer->OnRefresh(f);
}
