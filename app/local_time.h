// The host's time of day, where the show starts when no start time is given:
// the PC's clock was set from the same wall clock.
#pragma once

#include "machine/machine_time.h"

// Now, in machine clock units since local midnight.
MachineTime LocalTimeOfDayUnits();
