// A graphics frame as symbol cells, chosen and coloured by chafa: each cell
// one of a set of block symbols in a foreground and a background colour of
// the terminal's depth. chafa weighs every cell it is given at a few
// microseconds a cell (it sorts the cell's pixels), so it is given only the
// cells whose part of the picture changed, packed side by side into strips.
// A cell's symbol depends on its own pixels alone (with a palette each cell
// diffuses its error within itself), so a look met in this frame or lately
// is converted once. An ordered pattern (two colours) is tied to the cell's
// place, so there the changed blocks of cells are converted where they lie.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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

struct ChafaCanvas;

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
  struct Looks;
  // A look of at most 16 colours in 96 bytes, not 256: its colours in the
  // order they first come, and for each pixel, row after row, which of
  // them it is (four bits each). The same look always gives the same.
  struct Look {
    uint32_t colours[16] = {};
    uint64_t which[4] = {};
  };
  // A cell that changed, its look and the look's checksum (0: more than
  // 16 colours, a look not kept).
  struct Changed {
    int cell = 0;  // in cells_
    uint64_t sum = 0;
    Look look;
  };
  // A cell whose look waits in a strip.
  struct Waiting {
    int cell = 0;  // in cells_
    int slot = 0;  // in the strips
  };

  void DrawChanged();
  void DrawChangedInPlace();
  bool CellChanged(int column, int row) const;
  const uint32_t* CellPixels(int column, int row) const;
  uint32_t* SlotPixels(int slot);
  int NewSlot(const uint32_t* pixels);
  void ConvertStrip(int firstSlot, int slots);
  void Convert(int firstColumn, int firstRow, int columns, int rows);
  void ReadCell(ChafaCanvas* canvas, int x, int y, TerminalCell* cell) const;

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
  // This frame's looks for chafa, kStripCells to a strip of one row of
  // cells, and what it made of them; each look once where it may be.
  std::vector<uint32_t> strips_;
  std::vector<TerminalCell> slotCells_;
  std::vector<Changed> changed_;
  std::vector<Waiting> waiting_;
  // The looks of the last few frames, newer and older (a look not met
  // again before the newer fill up goes with the older), and the newer
  // ones that wait in this frame's strips.
  std::unique_ptr<Looks> recent_, older_;
  std::vector<int> waitingLooks_;
  SharpScaler scaler_;
};
