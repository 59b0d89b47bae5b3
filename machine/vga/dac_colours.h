// What the DAC's 6-bit components look like on a host's 8-bit screen: the
// DAC spreads 0..63 evenly over its output voltage, so 63 is full white.
#pragma once

#include <cstdint>

// Rounded to the nearest 8-bit level: 63 -> 255, 32 -> 130.
constexpr uint8_t DacTo8Bit(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

// All 256 entries (768 components, each 0..63) as 8-bit components.
void DacColoursTo8Bit(const uint8_t* dac, uint8_t* rgb);
