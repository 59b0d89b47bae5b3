/*
 * Writes characters straight into screen memory at a shared cursor, in whichever mode
 * CurrentScreenMode names. PrintText feeds PutCharacter, which wraps through NewLine, which in
 * turn calls ScrollUp once the cursor passes row 25. The cursor counts from 1, memory cells from
 * 0.
 */
#include "machine/teletype/teletype.h"

#include <cstring>

#include "fonts/font_8x8.h"
#include "machine/vga/video_memory.h"

int TextColour = 7;
int CursorRow = 1;
int CursorColumn = 1;

namespace {
constexpr int kGraphicsTextColumns = 40;  // 8-pixel cells across 320 pixels

uint8_t TextAttribute() { return static_cast<uint8_t>(TextColour & 0x0F); }

void BlankTextRow(int row) {
  for (int column = 0; column < kTextColumns; ++column) {
    TextScreen[2 * (row * kTextColumns + column)] = ' ';
    TextScreen[2 * (row * kTextColumns + column) + 1] = TextAttribute();
  }
}

// Past the bottom row the screen moves up one text row, as the BIOS teletype does.
void ScrollUp() {
  if (CurrentScreenMode == ScreenMode::Graphics) {
    // The ranges overlap, hence memmove. One text row is 8 * 320 = 2560 bytes; memory past the
    // 64,000 shown bytes stays put.
    std::memmove(VideoMemory, VideoMemory + 8 * kScreenWidth, kScreenBytes - 8 * kScreenWidth);
    std::memset(VideoMemory + kScreenBytes - 8 * kScreenWidth, 0, 8 * kScreenWidth);
  } else {
    std::memmove(TextScreen, TextScreen + 2 * kTextColumns, kTextScreenBytes - 2 * kTextColumns);
    BlankTextRow(kTextRows - 1);
  }
}

void NewLine() {
  CursorColumn = 1;
  if (++CursorRow > kTextRows) {
    ScrollUp();
    CursorRow = kTextRows;
  }
}

void PutCharacter(uint8_t code) {
  // Wrapping waits for the next character: after 40 in graphics mode the column is 41, so a line
  // end then moves down one row, not two.
  if (CursorColumn > TextColumns()) NewLine();
  if (CurrentScreenMode == ScreenMode::Graphics) {
    // The whole cell is written: glyph bits in the text colour, the rest 0.
    const uint8_t ink = static_cast<uint8_t>(TextColour);
    uint8_t* cell = VideoMemory + (CursorRow - 1) * 8 * kScreenWidth + (CursorColumn - 1) * 8;
    for (int y = 0; y < 8; ++y) {
      const uint8_t bits = Font8x8[code][y];
      for (int x = 0; x < 8; ++x) cell[y * kScreenWidth + x] = (bits & (0x80 >> x)) ? ink : 0;
    }
  } else {
    const int cell = 2 * ((CursorRow - 1) * kTextColumns + (CursorColumn - 1));
    TextScreen[cell] = code;
    TextScreen[cell + 1] = TextAttribute();
  }
  ++CursorColumn;
}
}  // namespace

int TextColumns() { return CurrentScreenMode == ScreenMode::Graphics ? kGraphicsTextColumns : kTextColumns; }

void BlankTextScreen() {
  for (int row = 0; row < kTextRows; ++row) BlankTextRow(row);
}

void PrintText(std::string_view text, bool lineEnd) {
  // Control codes such as a line feed are stored or drawn like other characters; the cast keeps
  // codes from 128 up from becoming negative font indices.
  for (char c : text) PutCharacter(static_cast<uint8_t>(c));
  if (lineEnd) NewLine();
}
