// Where the VGA's input-status register sits on the bus and what its bit 3
// means: all a program polling for the retrace needs to know of it.
#pragma once

#include <cstdint>

constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;  // set while the display is in vertical retrace
