#include "present/terminal/terminal_canvas.h"

#include <algorithm>
#include <charconv>

namespace {
constexpr uint32_t kUnknownColour = 0xFFFFFFFFu;

// By hand rather than through printf: a changing picture moves the cursor
// a few thousand times a refresh.
void AppendNumber(std::string& out, int n) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}
}  // namespace

TerminalCanvas::TerminalCanvas(int columns, int rows, ColourDepth depth)
    : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)), depth_(depth),
      cells_(static_cast<size_t>(columns_) * rows_), shown_(cells_.size()), valid_(cells_.size(), false) {}

void TerminalCanvas::Clear() {
  // At 256 colours the cube's black, which is black whatever the terminal's theme.
  const uint32_t black = depth_ == ColourDepth::Palette256 ? 16 : 0;
  std::fill(cells_.begin(), cells_.end(), TerminalCell{' ', black, black});
}

void TerminalCanvas::Invalidate() {
  // After a clear the terminal shows blanks in its default colours, which
  // need not be black, so every cell is sent again.
  std::fill(valid_.begin(), valid_.end(), false);
}

bool TerminalCanvas::OneColumn(uint32_t character) const {
  // Block elements (halves, quadrants) are narrow everywhere we draw; sextants
  // are in fonts and width tables only since Unicode 13.
  return character < 0x80 || (character >= 0x2580 && character <= 0x259F) ||
         (trustSextants_ && character >= 0x1FB00 && character <= 0x1FB3B);
}

std::string TerminalCanvas::Flush() {
  std::string out;
  int cursorRow = -1, cursorColumn = -1;
  uint32_t foreground = kUnknownColour, background = kUnknownColour;
  bool reversed = false;
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      const size_t i = static_cast<size_t>(row) * columns_ + column;
      TerminalCell cell = cells_[i];
      if (cell.character == kImageCell) {
        // Once the image goes, what is under it is unknown.
        valid_[i] = false;
        continue;
      }
      // A blank shows no foreground, and a mono cell only which of its two is light.
      if (cell.character == ' ') cell.foreground = cell.background;
      if (depth_ == ColourDepth::Mono && cell.foreground == cell.background && cell.character != ' ') {
        cell.foreground = 1 - (cell.background & 1);
      }
      if (valid_[i] && shown_[i] == cell) continue;
      if (row != cursorRow || column != cursorColumn) {
        out += "\x1b[";
        AppendNumber(out, row + 1);
        out += ';';
        AppendNumber(out, column + 1);
        out += 'H';
      }
      if (depth_ == ColourDepth::Mono) {
        // Dark on light is the terminal's own colours swapped.
        const bool reverse = (cell.background & 1) != 0;
        if (foreground == kUnknownColour) {
          out += reverse ? "\x1b[0;7m" : "\x1b[0m";
          foreground = 0;
          reversed = reverse;
        } else if (reverse != reversed) {
          out += reverse ? "\x1b[7m" : "\x1b[27m";
          reversed = reverse;
        }
      } else {
        const bool setForeground = cell.character != ' ' && cell.foreground != foreground;
        const bool setBackground = cell.background != background;
        if (setForeground || setBackground) {
          out += "\x1b[";
          if (setForeground) AppendColour(out, true, cell.foreground, depth_);
          if (setForeground && setBackground) out += ';';
          if (setBackground) AppendColour(out, false, cell.background, depth_);
          out += 'm';
          if (setForeground) foreground = cell.foreground;
          if (setBackground) background = cell.background;
        }
      }
      AppendUtf8(out, cell.character);
      shown_[i] = cell;
      valid_[i] = true;
      cursorRow = row;
      // Terminals disagree on the width of some symbols; after one of those
      // the next cell is addressed anew.
      cursorColumn = OneColumn(cell.character) ? column + 1 : -1;
    }
  }
  return out;
}
