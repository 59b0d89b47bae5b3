// Power-on of the emulated PC: every device back to its start state.
#pragma once

#include <cstdint>

void ResetMachine(int64_t startTimeOfDayUnits);
