// Colours on a text terminal: 24-bit where the terminal says it has them,
// else the nearest of xterm's 256.
#pragma once

#include <cstdint>
#include <string>

enum class ColourDepth { TrueColour, Palette256 };

// From the environment: COLORTERM=truecolor or 24bit promises 24-bit colour.
ColourDepth TerminalColourDepth();

// The nearest of xterm's 256 colours (the 6x6x6 cube or the grey ramp) to an
// 8-bit RGB colour.
int Xterm256Colour(uint8_t r, uint8_t g, uint8_t b);

// One of the 16 text-mode colours as 0xRRGGBB.
uint32_t TextColourRgb(int index);

// The SGR parameters that set the foreground or background colour: `code`
// is 0xRRGGBB for true colour, a palette index otherwise.
void AppendColour(std::string& out, bool foreground, uint32_t code, ColourDepth depth);
