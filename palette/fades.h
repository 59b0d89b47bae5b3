// Palette fades: brightness levels 0..63 written to the DAC from PaletteTable.
#pragma once

#include <cstdint>

// Index written anew for every entry; the DAC's auto-advance is not relied on.
void SetDacColour(int16_t index, int16_t r, int16_t g, int16_t b);
// One component c (0..63) at a brightness level: c * level / 63 rounded to
// the nearest whole number.
int16_t FadedComponent(int16_t c, int16_t level);
// Masks PaletteTable to 6 bits in place and writes it scaled by level / 63.
void FadePalette(int16_t level);
// 64 steps, level 0 up to 63 / 63 down to 0, each followed by WaitSeconds(0.01).
void FadeIn();
void FadeOut();
// Clears the screen, fades every colour from black to white one level per
// refresh, then holds for a second. PaletteTable is not touched.
void FadeToWhite();
