/*
 * Puts screen memory, DAC, ports, cursor, keyboard queue, random seed, stop request and clock back
 * to their start values.
 */
#include "machine/runtime/machine.h"

#include <cstring>

#include "machine/clock/machine_clock.h"
#include "machine/keyboard/keyboard.h"
#include "machine/program_exit.h"
#include "machine/runtime/numbers.h"
#include "machine/teletype/teletype.h"
#include "machine/vga/dac_ports.h"
#include "machine/vga/input_status.h"
#include "machine/vga/video_memory.h"

void ResetMachine(MachineTime startTimeOfDay) {
  std::memset(VideoMemory, 0, sizeof VideoMemory);
  std::memset(DacRegisters, 0, sizeof DacRegisters);
  ResetDacPorts();
  WireInputStatusPort(InRetrace);
  // The PC starts in the 80x25 colour text mode with a blank screen.
  CurrentScreenMode = ScreenMode::Text;
  // Must precede BlankTextScreen, which stores the current TextColour as the attribute of every
  // cell: 7 gives 0x07.
  TextColour = 7;
  BlankTextScreen();
  CursorRow = 1;
  CursorColumn = 1;
  DiscardPendingKeys();
  RandomSeed = kInitialRandomSeed;
  ClearStopRequest();
  ResetMachineClock(startTimeOfDay);
}
