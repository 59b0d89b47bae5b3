// The BIOS teletype: text output at the cursor in either mode, wrapping at
// the right edge and scrolling at the bottom. It has no failures of its own,
// which is what lets the error report print through it.
#pragma once

#include <cstdint>
#include <string_view>

extern int TextColour;    // 15 after entering the graphics mode
extern int CursorRow;     // from 1
extern int CursorColumn;  // from 1

// Text cells across the current mode's screen: 40 in the graphics mode.
int TextColumns();

// Every text cell a blank in the current text colour.
void BlankTextScreen();

// Graphics: 8x8 glyphs on a 40x25 grid, cell pixels not in the glyph set to 0.
// Text: characters into the cells in the text colour on black.
// Wraps at the right edge and scrolls at the bottom, as the BIOS teletype does.
void PrintText(std::string_view text, bool lineEnd);
