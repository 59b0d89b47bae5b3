// Colours on a text terminal: 24-bit where the terminal has them, else the
// nearest of xterm's 256, or of the 16 standard colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ColourDepth { TrueColour, Palette256, Palette16 };

// "24bit", "256" or "16" as asked on the command line; "" to find out from
// the environment: COLORTERM=truecolor or 24bit, else a terminal known to
// draw 24-bit colour (by TERM, TERM_PROGRAM or its own variables; ssh passes
// on TERM but not COLORTERM), else 256 unless TERM says fewer.
ColourDepth TerminalColourDepth(const std::string& asked);

// The nearest of xterm's 256 colours (the 6x6x6 cube or the grey ramp) to an
// 8-bit RGB colour.
int Xterm256Colour(uint8_t r, uint8_t g, uint8_t b);

// Palette entries for a row of colours (the upper or the lower halves of a
// row of cells): each the nearest, unless that is the entry most of its
// neighbours take (its background there) while the colour itself visibly
// differs from theirs; then the nearest other entry. Thin strokes and small
// text over a background so keep showing, where the nearest entry alone
// would merge them into it.
std::vector<uint32_t> PaletteRow(const std::vector<uint32_t>& rgb, ColourDepth depth);



// One of the 16 text-mode colours as 0xRRGGBB.
uint32_t TextColourRgb(int index);

// The SGR parameters that set the foreground or background colour: `code`
// is 0xRRGGBB for true colour, a palette index otherwise.
void AppendColour(std::string& out, bool foreground, uint32_t code, ColourDepth depth);
