// The VGA's 8x16 character font of the text mode, code page 437, for drawing
// the 80x25 text screen. Row 0 is the top; bit 7 of a row byte is the
// leftmost pixel.
#pragma once

#include "fonts/glyph_art.h"

extern const FontTable<16> TextFont8x16;
