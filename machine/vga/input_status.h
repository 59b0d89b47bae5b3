// The VGA's input-status register at port 0x3DA: bit 3 is set while the
// display is in vertical retrace, the moment to change what it shows.
#pragma once

#include <cstdint>

#include "machine/vga/input_status_port.h"

uint8_t ReadInputStatus();

// Power-on: the register wired to the bus, read-only.
void WireInputStatusPort();
