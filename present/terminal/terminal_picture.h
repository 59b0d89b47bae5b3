// The text screen as terminal cells, the viewer's overlay lines over
// them, and where a picture goes in cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine_observer.h"
#include "present/common/viewport.h"
#include "present/terminal/terminal_canvas.h"

// The Unicode character a code page 437 byte shows as.
uint32_t Cp437Character(uint8_t code);

// The largest block of whole cells of that shape centred in the terminal,
// for cells `cellWidth` x `cellHeight` pixels (0: not known, taken as 1:2).
struct CellRect {
  int column = 0;
  int row = 0;
  int columns = 0;
  int rows = 0;
  bool operator==(const CellRect&) const = default;
};
CellRect FitCells(int columns, int rows, int cellWidth, int cellHeight, Aspect aspect);

// The text screen as its own characters in the 16 text colours, centred, or
// from its top left corner when the terminal is smaller than 80x25. Cells
// around it are left as they are.
void DrawTextScreen(TerminalCanvas& canvas, const Frame& frame);

// The viewer's overlay lines over the picture, in the bottom rows from the
// left, light on one dark band as wide as the longest line; cut at the
// right edge.
void DrawOverlay(TerminalCanvas& canvas, const std::vector<std::string>& lines);
