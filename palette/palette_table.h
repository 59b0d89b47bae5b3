// The show's master palette. Only the fades and the credits' fade from white
// (palette/fades.h, credits/) write it to the DAC; this file holds the table.
#pragma once

#include <cstdint>

struct PaletteEntry {
  int16_t r = 0, g = 0, b = 0;
};

// 256 entries, nominally on the DAC's 6-bit scale 0..63. After LoadPalette
// they hold the file's raw two-byte words (negative for a high byte of 128 or
// more) until the next FadePalette masks them to 6 bits.
extern PaletteEntry PaletteTable[256];

void ResetPaletteTable();  // all zero, as at the start of the show
