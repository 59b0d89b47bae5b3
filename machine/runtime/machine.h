// Power-on of the emulated PC: every device back to its start state.
#pragma once

#include "machine/clock/machine_time.h"

void ResetMachine(MachineTime startTimeOfDay);
