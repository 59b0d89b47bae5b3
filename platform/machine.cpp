/*
 * Returns screen memory, DAC, text cursor, keyboard, random seed, stop request and clock to their
 * power-on values.
 */
#include "platform/machine.h"

#include <cstring>

#include "platform/dac_ports.h"
#include "platform/keyboard.h"
#include "platform/machine_clock.h"
#include "platform/numbers.h"
#include "platform/program_exit.h"
#include "platform/screen_services.h"
#include "platform/video_memory.h"

void ResetMachine(MachineTime startTimeOfDay) {
  std::memset(VideoMemory, 0, sizeof VideoMemory);
  std::memset(DacRegisters, 0, sizeof DacRegisters);
  ResetDacPorts();
  // The PC starts in the 80x25 colour text mode with a blank screen.
  for (int i = 0; i < kTextScreenBytes; i += 2) {
    TextScreen[i] = ' ';
    // Light grey on black, the attribute that TextColour 7 stands for.
    TextScreen[i + 1] = 0x07;
  }
  CurrentScreenMode = ScreenMode::Text;
  TextColour = 7;
  CursorRow = 1;
  CursorColumn = 1;
  DiscardPendingKeys();
  RandomSeed = kInitialRandomSeed;
  ClearStopRequest();
  // Takes the present wall-clock reading as machine time 0, so being last keeps the resets above
  // out of the paced time.
  ResetMachineClock(startTimeOfDay);
}
