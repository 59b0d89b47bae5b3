// Colours on a text terminal: how many it has, and how a cell's colours are
// asked for. Which colour a picture's pixels become is the terminal-graphics
// library's work (terminal_symbols.h); the text screen's 16 colours are the
// terminal's own 16.
#pragma once

#include <cstdint>
#include <string>

// Mono has two colour codes: 0, the terminal's background (dark), and 1, its
// foreground (light); a cell light behind dark text is drawn in reverse.
enum class ColourDepth { TrueColour, Palette256, Palette16, Mono };

// "24bit", "256", "16" or "2" as asked on the command line; "" to find out
// from the environment: NO_COLOR for two, COLORTERM=truecolor or 24bit, else
// a terminal known to draw 24-bit colour (by TERM, TERM_PROGRAM or its own
// variables; ssh passes on TERM but not COLORTERM), else 256 unless TERM says
// fewer.
ColourDepth TerminalColourDepth(const std::string& asked);

// One of the 16 text-mode colours (VGA attribute order) as 0xRRGGBB.
uint32_t TextColourRgb(int index);

// The colour code of a text-mode colour at a depth: its RGB at 24 bits, the
// terminal's colour of the same name (ANSI order) at 256 and 16, light or
// dark in mono.
uint32_t TextColourCode(int index, ColourDepth depth);

// The SGR parameters that set the foreground or background colour: `code`
// is 0xRRGGBB for true colour, a palette index at 256 and 16. (Mono cells
// take no colour parameters: terminal_canvas.cpp reverses them instead.)
void AppendColour(std::string& out, bool foreground, uint32_t code, ColourDepth depth);
