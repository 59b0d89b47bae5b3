// A text terminal as a grid of cells, and the least output that brings the
// terminal from what it shows to what it should show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "present/terminal/terminal_colours.h"

// A cell holding this is left as the terminal shows it: an image drawn
// there (sixel or kitty graphics) is not the canvas's to overwrite.
constexpr uint32_t kImageCell = 0;

struct TerminalCell {
  uint32_t character = ' ';
  uint32_t foreground = 0;  // colour codes at the canvas's depth (terminal_colours.h)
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
  ColourDepth Depth() const { return depth_; }
  TerminalCell& At(int column, int row) { return cells_[static_cast<size_t>(row) * columns_ + column]; }
  void Clear();       // every cell blank on black
  void Invalidate();  // the terminal's content is unknown: redraw all
  // Whether a character takes exactly one column on every terminal that
  // draws it, so the cursor can be trusted to stand after it. Sextants only
  // once the terminal is known to draw them.
  void TrustSextants(bool trust) { trustSextants_ = trust; }
  std::string Flush();

 private:
  bool OneColumn(uint32_t character) const;

  int columns_;
  int rows_;
  ColourDepth depth_;
  bool trustSextants_ = false;
  std::vector<TerminalCell> cells_;
  std::vector<TerminalCell> shown_;
  std::vector<bool> valid_;
};
