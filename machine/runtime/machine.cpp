#include "machine/runtime/machine.h"

#include <cstring>

#include "machine/vga/dac_ports.h"
#include "machine/bios/keyboard.h"
#include "machine/clock/machine_clock.h"
#include "machine/runtime/numbers.h"
#include "machine/runtime/program_exit.h"
#include "machine/bios/screen_services.h"
#include "machine/vga/video_memory.h"

void ResetMachine(MachineTime startTimeOfDay) {
  std::memset(VideoMemory, 0, sizeof VideoMemory);
  std::memset(DacRegisters, 0, sizeof DacRegisters);
  ResetDacPorts();
  // The PC starts in the 80x25 colour text mode with a blank screen.
  for (int i = 0; i < kTextScreenBytes; i += 2) {
    TextScreen[i] = ' ';
    TextScreen[i + 1] = 0x07;
  }
  CurrentScreenMode = ScreenMode::Text;
  TextColour = 7;
  CursorRow = 1;
  CursorColumn = 1;
  DiscardPendingKeys();
  RandomSeed = kInitialRandomSeed;
  ClearStopRequest();
  ResetMachineClock(startTimeOfDay);
}
