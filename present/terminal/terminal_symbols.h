// A graphics frame as symbol cells, chosen and coloured by chafa: each cell
// one of a set of block symbols in a foreground and a background colour of
// the terminal's depth. chafa weighs every cell anew, at a cost that grows
// with the cells, so only the block of cells whose part of the picture
// changed is given to it again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "present/common/sharp_scaler.h"
#include "present/terminal/terminal_canvas.h"
#include "present/terminal/terminal_detect.h"
#include "present/terminal/terminal_picture.h"

// Half blocks and quadrants are in every font that has block elements (since
// Unicode 1.1 and 3.2); the sextants (Unicode 13) only where the terminal is
// known to draw them itself, as a font without them shows boxes.
enum class SymbolSet { Blocks, Sextants };
SymbolSet ChooseSymbols(const TerminalHints& hints);

class SymbolPicture {
 public:
  SymbolPicture(ColourDepth depth, SymbolSet symbols);
  ~SymbolPicture();
  SymbolPicture(const SymbolPicture&) = delete;
  SymbolPicture& operator=(const SymbolPicture&) = delete;

  // `pixels` (0xAARRGGBB, `width` a row) over `cells` of the canvas.
  void Draw(const uint32_t* pixels, int width, int height, TerminalCanvas& canvas, const CellRect& cells);

 private:
  struct Chafa;
  void Convert(int firstColumn, int firstRow, int columns, int rows);

  const ColourDepth depth_;
  const SymbolSet symbols_;
  std::unique_ptr<Chafa> chafa_;
  const uint32_t black_;
  int columns_ = 0, rows_ = 0;
  // The picture at chafa's own resolution (8x8 a cell), now and as last
  // converted, and the cells it gave.
  std::vector<uint32_t> image_, converted_;
  std::vector<TerminalCell> cells_;
  bool valid_ = false;
  SharpScaler scaler_;
};
