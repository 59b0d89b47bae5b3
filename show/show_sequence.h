// The show: one fixed timeline of pictures, fades and scenes.
#pragma once

#include "machine/machine_time.h"

// Runs the whole show; ends with ProgramExit (status 0 after the farewell).
void ShowSequence();

// Back to program start: the machine, the palette and every scene's
// show-wide state, so a test or a second run starts fresh.
void ResetShowState(MachineTime startTimeOfDay);
