// The 80x25 text screen turned into pixels, the way a VGA scans it out.
#pragma once

#include <array>
#include <cstdint>

#include "present/common/rgb_image.h"

// The 80x25 text screen as the VGA drew it: 9x16 character cells (720x400), the
// ninth column repeating the eighth for the line-drawing codes 0xC0..0xDF and
// blank otherwise. textScreen holds kTextScreenBytes bytes: character, then
// attribute (foreground in the low nibble, background in bits 4..6).
RgbImage RenderTextScreen(const uint8_t* textScreen);

// The 16 standard text colours as 8-bit RGB, in attribute order: black, blue,
// green, cyan, red, magenta, brown, light grey, dark grey, light blue, light
// green, light cyan, light red, light magenta, yellow, white.
using TextColourTable = std::array<std::array<uint8_t, 3>, 16>;
extern const TextColourTable kTextColours;
