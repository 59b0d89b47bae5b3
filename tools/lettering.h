// Our own letter set, drawn on a 5x7 grid with two rows below the baseline for
// descenders, and the masks that scale it up into big blocky lettering.
#pragma once

#include <string_view>
#include <vector>

// Height of a line in font units: 7 above the baseline, 2 below.
constexpr int kFontRows = 9;
constexpr int kCapRows = 7;

// A set/clear picture of a run of text, one byte per pixel.
struct TextMask {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bits;
};

bool MaskAt(const TextMask& mask, int x, int y);  // false off the mask

// Each font unit becomes a block of scaleX by scaleY pixels. With a block of
// 4 pixels or more the outside corners are cut off at 45 degrees, which
// keeps big letters from looking like a pile of bricks. Letters the font
// lacks throw std::invalid_argument.
TextMask MakeTextMask(std::string_view text, int scaleX, int scaleY);

// Widths in pixels, the same MakeTextMask would give.
int TextWidth(std::string_view text, int scaleX);

// Grows the mask by radius pixels on every side (a square brush), for outlines.
TextMask GrowMask(const TextMask& mask, int radius);
