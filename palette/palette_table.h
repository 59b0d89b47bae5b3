// The show's master palette and the operations that put colours into the DAC.
#pragma once

#include <cstdint>

struct PaletteEntry {
  int16_t r = 0, g = 0, b = 0;
};

// 256 entries on the DAC's 6-bit scale; raw file words until the next FadePalette.
extern PaletteEntry PaletteTable[256];

void ResetPaletteTable();
