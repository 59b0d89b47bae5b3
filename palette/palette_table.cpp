/*
 * Holds the palette table; resetting it zeroes the entries without touching the DAC.
 */
#include "palette/palette_table.h"

PaletteEntry PaletteTable[256] = {};

void ResetPaletteTable() {
  for (PaletteEntry& e : PaletteTable) e = {};
}
