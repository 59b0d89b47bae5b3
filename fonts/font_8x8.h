// The display adapter's 8x8 character font, used for text in the graphics
// mode. Row 0 is the top; bit 7 of a row byte is the leftmost pixel.
#pragma once

#include "fonts/glyph_art.h"

extern const FontTable<8> Font8x8;
