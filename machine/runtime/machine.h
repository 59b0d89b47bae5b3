// Power-on of the emulated PC: every device back to its start state.
#pragma once

#include "machine/machine_time.h"

void ResetMachine(MachineTime startTimeOfDay);
