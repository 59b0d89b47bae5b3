/*
 * Writes a frame's text screen and the viewer's lines into the cells of a canvas, and works out
 * which block of cells a picture takes. Both drawing functions change the caller's canvas in place
 * and share its colour depth, which decides what a cell's colour numbers mean. The text screen has
 * to be drawn before the overlay, or it would overwrite the lines wherever the two overlap.
 * FitCells stands apart: it only calculates and touches no canvas.
 */
#include "present/terminal/terminal_picture.h"

#include <algorithm>
#include <cstring>

#include "present/common/viewport.h"

namespace {
// Code page 437 from 0x80 up (below that: the glyphs of the control codes,
// then ASCII).
constexpr uint16_t kCp437Low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
}  // namespace

uint32_t Cp437Character(uint8_t code) {
  if (code < 0x20) return kCp437Low[code];
  if (code < 0x7F) return code;
  // 0x7F falls between the two tables: the low one ends at 0x1F and the high one starts at 0x80.
  if (code == 0x7F) return 0x2302;
  return kCp437High[code - 0x80];
}

CellRect FitCells(int columns, int rows, int cellWidth, int cellHeight, Aspect aspect) {
  // Also keeps the upper bounds of the clamps below from dropping under 1, which std::clamp does
  // not allow.
  if (columns <= 0 || rows <= 0) return {};
  // Without a word from the terminal, a cell is twice as tall as wide.
  if (cellWidth <= 0 || cellHeight <= 0) {
    // Both are replaced even when only one is missing, so a real width is never paired with a
    // guessed height.
    cellWidth = 1;
    cellHeight = 2;
  }
  const PictureRect pixels = FitPicture(columns * cellWidth, rows * cellHeight, aspect);
  CellRect cells;
  // Rounds to the nearest whole cell: 794 pixels at 10 a cell give 79, 795 give 80. The clamp
  // keeps at least one cell and stays inside the terminal.
  cells.columns = std::clamp((pixels.width + cellWidth / 2) / cellWidth, 1, columns);
  cells.rows = std::clamp((pixels.height + cellHeight / 2) / cellHeight, 1, rows);
  // An odd spare column or row ends up on the right or at the bottom.
  cells.column = (columns - cells.columns) / 2;
  cells.row = (rows - cells.rows) / 2;
  return cells;
}

void DrawTextScreen(TerminalCanvas& canvas, const Frame& frame) {
  const int columns = canvas.Columns(), rows = canvas.Rows();
  const ColourDepth depth = canvas.Depth();
  const int left = columns >= kTextColumns ? (columns - kTextColumns) / 2 : 0;
  const int top = rows >= kTextRows ? (rows - kTextRows) / 2 : 0;
  for (int r = 0; r < std::min(rows, kTextRows); ++r) {
    for (int c = 0; c < std::min(columns, kTextColumns); ++c) {
      // Each screen position is two bytes, the character and then its attribute; 0x1F gives
      // foreground 15 on background 1.
      const uint8_t code = frame.text[2 * (r * kTextColumns + c)];
      const uint8_t attribute = frame.text[2 * (r * kTextColumns + c) + 1];
      TerminalCell& cell = canvas.At(left + c, top + r);
      cell.character = Cp437Character(code);
      cell.foreground = TextColourCode(attribute & 0x0F, depth);
      // Bit 7 is blink, not a bright background, on a VGA after a mode set.
      cell.background = TextColourCode((attribute >> 4) & 0x07, depth);
    }
  }
}

void DrawOverlay(TerminalCanvas& canvas, const std::vector<std::string>& lines) {
  const int rows = canvas.Rows(), columns = canvas.Columns();
  // With more lines than rows this is 0 and the earliest lines are dropped: 30 lines on 24 rows
  // start at lines[6]. With no lines it equals rows, and nothing is drawn.
  const int first = std::max(0, rows - static_cast<int>(lines.size()));
  // One band as wide as the longest line, under every line alike.
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int width = std::min(columns, static_cast<int>(longest));
  uint32_t light = 0xEEEEEE, dark = 0x303030;
  switch (canvas.Depth()) {
    case ColourDepth::TrueColour:
      break;
    case ColourDepth::Palette256:
      light = 255, dark = 236;
      break;  // the grey ramp's
    case ColourDepth::Palette16:
      light = 15, dark = 0;
      break;
    case ColourDepth::Mono:
      light = 0, dark = 1;
      break;  // reversed: a light band
  }
  for (int r = first; r < rows; ++r) {
    const std::string& line = lines[lines.size() - (rows - r)];
    for (int c = 0; c < width; ++c) {
      TerminalCell& cell = canvas.At(c, r);
      // Shorter lines are padded with blanks to the band's width. Width is counted in bytes, so a
      // multi-byte character shows as one question mark for each byte.
      const unsigned char ch = c < static_cast<int>(line.size()) ? static_cast<unsigned char>(line[c]) : ' ';
      cell.character = ch < 0x80 ? ch : '?';
      cell.foreground = light;
      cell.background = dark;
    }
  }
}
