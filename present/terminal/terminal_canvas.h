// A text terminal as a grid of cells, and the least output that brings the
// terminal from what it shows to what it should show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "present/terminal/terminal_colours.h"

// The cell character that shows two picture pixels: the upper one in the
// foreground colour, the lower one in the background colour.
constexpr uint32_t kUpperHalfBlock = 0x2580;

struct TerminalCell {
  uint32_t character = ' ';
  uint32_t foreground = 0;  // 0xRRGGBB
  uint32_t background = 0;
  bool operator==(const TerminalCell&) const = default;
};

// What is on the terminal and what should be; Flush gives the bytes that
// change the one into the other.
class TerminalCanvas {
 public:
  TerminalCanvas(int columns, int rows, ColourDepth depth);
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  TerminalCell& At(int column, int row) { return cells_[static_cast<size_t>(row) * columns_ + column]; }
  void Clear();       // every cell blank on black
  void Invalidate();  // the terminal's content is unknown: redraw all
  std::string Flush();

 private:
  struct Shown {
    uint32_t character = 0;
    uint32_t foreground = 0;  // colour codes as sent (RGB or palette index)
    uint32_t background = 0;
    bool valid = false;
  };

  int columns_;
  int rows_;
  ColourDepth depth_;
  std::vector<TerminalCell> cells_;
  std::vector<Shown> shown_;
};
