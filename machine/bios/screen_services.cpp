// Mode switches, the text cursor and text output of both modes.
#include "machine/bios/screen_services.h"

#include <cstring>

#include "machine/vga/dac_ports.h"
#include "machine/runtime/error_report.h"
#include "fonts/font_8x8.h"
#include "machine/vga/text_colours.h"

int TextColour = 7;
int CursorRow = 1;
int CursorColumn = 1;

namespace {
constexpr int kGraphicsTextColumns = 40;  // 8-pixel cells across 320 pixels


int Columns() { return CurrentScreenMode == ScreenMode::Graphics ? kGraphicsTextColumns : kTextColumns; }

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
  if (CursorColumn > Columns()) NewLine();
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

void SetScreenMode(ScreenMode mode) {
  CurrentScreenMode = mode;
  CursorRow = 1;
  CursorColumn = 1;
  if (mode == ScreenMode::Graphics) {
    // The BIOS clears the whole 64 KiB window on the switch to mode 13h.
    std::memset(VideoMemory, 0, sizeof VideoMemory);
    TextColour = 15;
  } else {
    TextColour = 7;
    for (int row = 0; row < kTextRows; ++row) BlankTextRow(row);
  }
  std::memset(DacRegisters, 0, sizeof DacRegisters);
  // Either switch loads the adapter's default colours, the 16 standard ones
  // first, whatever the palette was before: the text comes back readable.
  std::memcpy(DacRegisters, kStandardTextColours, sizeof kStandardTextColours);
}

void ClearScreen() {
  if (CurrentScreenMode == ScreenMode::Graphics) {
    std::memset(VideoMemory, 0, kScreenBytes);
  } else {
    for (int row = 0; row < kTextRows; ++row) BlankTextRow(row);
  }
  CursorRow = 1;
  CursorColumn = 1;
}

void SetTextColour(int colour) {
  const int limit = CurrentScreenMode == ScreenMode::Graphics ? 255 : 31;
  if (colour < 0 || colour > limit) FatalError("Illegal function call", 0x0102);
  TextColour = colour;
}

void SetTextCursor(int row, int column) {
  if (row < 1 || row > kTextRows || column < 1 || column > Columns()) FatalError("Illegal function call", 0x0104);
  CursorRow = row;
  CursorColumn = column;
}

void PrintText(std::string_view text, bool lineEnd) {
  for (char c : text) PutCharacter(static_cast<uint8_t>(c));
  if (lineEnd) NewLine();
}
