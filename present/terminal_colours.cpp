/*
 * Picks a colour depth from the environment, maps RGB to the xterm palette and writes colour codes
 * as SGR parameters, with no state kept between calls.
 */
#include "present/terminal_colours.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "present/text_screen_image.h"

ColourDepth TerminalColourDepth() {
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0))
    return ColourDepth::TrueColour;
  return ColourDepth::Palette256;
}

int Xterm256Colour(uint8_t r, uint8_t g, uint8_t b) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  // Cuts lie midway between levels: 114 gives 1 (95), 115 gives 2 (135), 155 gives 3 (175).
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  const int lr = level(r), lg = level(g), lb = level(b);
  auto distance = [&](int cr, int cg, int cb) {
    return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
  };
  const int cube = distance(kLevels[lr], kLevels[lg], kLevels[lb]);
  // The grey ramp 232..255 runs 8, 18, ..., 238.
  const int average = (r + g + b) / 3;
  // Adding 5 rounds to the nearest step: average 12 gives 0 (grey 8), 13 gives 1 (grey 18).
  const int grey = average < 8 ? 0 : average > 238 ? 23 : (average - 8 + 5) / 10;
  const int greyLevel = 8 + 10 * grey;
  // A tie stays with the cube. For 128,128,128 the cube's 135 is 147 away and grey 128 is exact,
  // giving 244.
  if (distance(greyLevel, greyLevel, greyLevel) < cube) return 232 + grey;
  return 16 + 36 * lr + 6 * lg + lb;
}

uint32_t TextColourRgb(int index) {
  const uint8_t* c = kTextColours[index].data();
  return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

// Appends bare parameters: the caller supplies the escape, any semicolon between two colours and
// the final m.
void AppendColour(std::string& out, bool foreground, uint32_t code, ColourDepth depth) {
  char text[24];
  if (depth == ColourDepth::TrueColour) {
    std::snprintf(text, sizeof text, "%d;2;%u;%u;%u", foreground ? 38 : 48, (code >> 16) & 0xFF, (code >> 8) & 0xFF,
                  code & 0xFF);
  } else {
    std::snprintf(text, sizeof text, "%d;5;%u", foreground ? 38 : 48, code);
  }
  out += text;
}
