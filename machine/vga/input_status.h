// The VGA's input-status register at port 0x3DA: bit 3 is set while the
// display is in vertical retrace, the moment to change what it shows.
#pragma once

#include <cstdint>

constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;

uint8_t ReadInputStatus();
