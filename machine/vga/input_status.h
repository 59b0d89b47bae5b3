// The VGA's input-status register at port 0x3DA: bit 3 is set while the
// display is in vertical retrace, the moment to change what it shows.
#pragma once

#include <cstdint>

#include "machine/vga/input_status_port.h"

// Whether the display is in vertical retrace now. The timing is the clock's
// (it counts the dot clock too), so the register is given it at power-on
// instead of asking the clock itself.
using RetraceSignal = bool (*)();

uint8_t ReadInputStatus();

// Power-on: the register wired to the bus, read-only, showing `inRetrace`.
void WireInputStatusPort(RetraceSignal inRetrace);
