/*
 * Converts all 768 palette components, masking each to 6 bits so the result stays within 255.
 */
#include "machine/vga/dac_colours.h"

void DacColoursTo8Bit(const uint8_t* dac, uint8_t* rgb) {
  for (int i = 0; i < 768; ++i) rgb[i] = DacTo8Bit(dac[i] & 63);
}
