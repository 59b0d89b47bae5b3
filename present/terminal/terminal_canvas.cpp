#include "present/terminal/terminal_canvas.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr uint32_t kUnknownColour = 0xFFFFFFFFu;

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}
}  // namespace

TerminalCanvas::TerminalCanvas(int columns, int rows, ColourDepth depth)
    : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)), depth_(depth),
      cells_(static_cast<size_t>(columns_) * rows_), shown_(cells_.size()) {}

void TerminalCanvas::Clear() { std::fill(cells_.begin(), cells_.end(), TerminalCell{}); }

void TerminalCanvas::Invalidate() {
  // After a clear the terminal shows blanks in its default colours, which
  // need not be black, so every cell is sent again.
  for (Shown& s : shown_) s.valid = false;
}

std::string TerminalCanvas::Flush() {
  std::string out;
  int cursorRow = -1, cursorColumn = -1;
  uint32_t foreground = kUnknownColour, background = kUnknownColour;
  std::vector<uint32_t> upper(columns_), lower(columns_), upperCodes, lowerCodes;
  for (int row = 0; row < rows_; ++row) {
    const TerminalCell* cells = &cells_[static_cast<size_t>(row) * columns_];
    // A blank shows its background in both halves.
    for (int c = 0; c < columns_; ++c) {
      upper[c] = cells[c].character == ' ' ? cells[c].background : cells[c].foreground;
      lower[c] = cells[c].background;
    }
    if (depth_ == ColourDepth::TrueColour) {
      upperCodes = upper;
      lowerCodes = lower;
    } else {
      upperCodes = PaletteRow(upper, depth_);
      lowerCodes = PaletteRow(lower, depth_);
    }
    for (int column = 0; column < columns_; ++column) {
      const size_t i = static_cast<size_t>(row) * columns_ + column;
      TerminalCell cell = cells_[i];
      // A blank whose halves now take different entries is drawn as halves.
      if (cell.character == ' ' && upperCodes[column] != lowerCodes[column]) cell.character = kUpperHalfBlock;
      const bool blank = cell.character == ' ';
      const uint32_t fg = blank ? 0 : upperCodes[column];
      const uint32_t bg = lowerCodes[column];
      Shown& s = shown_[i];
      if (s.valid && s.character == cell.character && s.foreground == fg && s.background == bg) continue;
      if (row != cursorRow || column != cursorColumn) {
        char move[32];
        std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
        out += move;
      }
      const bool setForeground = !blank && fg != foreground;
      const bool setBackground = bg != background;
      if (setForeground || setBackground) {
        out += "\x1b[";
        if (setForeground) AppendColour(out, true, fg, depth_);
        if (setForeground && setBackground) out += ';';
        if (setBackground) AppendColour(out, false, bg, depth_);
        out += 'm';
        if (setForeground) foreground = fg;
        if (setBackground) background = bg;
      }
      AppendUtf8(out, cell.character);
      s = {cell.character, fg, bg, true};
      cursorRow = row;
      // Terminals disagree on the width of some symbols; after one of those
      // the next cell is addressed anew.
      cursorColumn = cell.character < 0x80 || cell.character == kUpperHalfBlock ? column + 1 : -1;
    }
  }
  return out;
}
