#include "present/terminal/terminal_symbols.h"

#include <algorithm>
#include <cstring>

#include "present/terminal/chafa_handles.h"

namespace {
// chafa looks at a cell as 8x8 pixels.
constexpr int kCellPixels = 8;
// What changed is found, and converted, in bands of this many rows, and in
// whole steps of this many columns.
constexpr int kBandRows = 2;
constexpr int kColumnStep = 8;
}  // namespace

void UseOneChafaThread() { chafa_set_n_threads(1); }

SymbolSet ChooseSymbols(const TerminalHints& hints) {
  return hints.drawsSextants ? SymbolSet::Sextants : SymbolSet::Blocks;
}

struct SymbolPicture::Chafa {
  ChafaHandle<ChafaCanvasConfig> config;
  // A canvas for each size of block converted lately.
  std::map<std::pair<int, int>, ChafaHandle<ChafaCanvas>> canvases;
};

SymbolPicture::SymbolPicture(ColourDepth depth, SymbolSet symbols)
    : depth_(depth), symbols_(symbols), chafa_(std::make_unique<Chafa>()),
      black_(depth == ColourDepth::Palette256 ? 16 : 0) {
  UseOneChafaThread();
  ChafaHandle<ChafaSymbolMap> map(chafa_symbol_map_new());
  int tags = CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD;
  if (symbols_ == SymbolSet::Sextants) tags |= CHAFA_SYMBOL_TAG_SEXTANT;
  chafa_symbol_map_add_by_tags(map.get(), static_cast<ChafaSymbolTags>(tags));
  chafa_->config.reset(chafa_canvas_config_new());
  ChafaCanvasConfig* config = chafa_->config.get();
  chafa_canvas_config_set_symbol_map(config, map.get());
  // The 16 colours of 256 are the terminal's theme, which may be anything:
  // the 240 of the cube and the grey ramp are the same everywhere.
  switch (depth_) {
    case ColourDepth::TrueColour:
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
      break;
    case ColourDepth::Palette256:
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_240);
      break;
    case ColourDepth::Palette16:
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
      break;
    case ColourDepth::Mono:
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_FGBG);
      break;
  }
  // Its preprocessing lifts saturation and contrast for few colours: the
  // show's own colours are what is wanted. With a palette the shades in
  // between come from error diffusion: the end credits' text lies closer
  // to its background than the palette's steps, and nearest colours alone
  // would lose most of it. In two colours diffusion darkens the dark torus
  // to nothing; an ordered pattern keeps its brightness.
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  // chafa weighs a few candidate symbols a cell (its default: four); two
  // keep the credits' fine text as well at two thirds of the cost.
  chafa_canvas_config_set_work_factor(config, 0.3f);
  if (depth_ == ColourDepth::Palette256 || depth_ == ColourDepth::Palette16)
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_DIFFUSION);
  if (depth_ == ColourDepth::Mono) chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_ORDERED);
}

SymbolPicture::~SymbolPicture() = default;

void SymbolPicture::Draw(const uint32_t* pixels, int width, int height, TerminalCanvas& canvas, const CellRect& cells) {
  const int columns = cells.columns, rows = cells.rows;
  if (columns <= 0 || rows <= 0) return;
  const int imageWidth = columns * kCellPixels;
  if (columns != columns_ || rows != rows_) {
    columns_ = columns;
    rows_ = rows;
    image_.assign(static_cast<size_t>(imageWidth) * rows * kCellPixels, 0);
    cells_.assign(static_cast<size_t>(columns) * rows, TerminalCell{});
    chafa_->canvases.clear();
    valid_ = false;
  }
  // Scaled here, sharp, to what chafa would scale it to: then a block of
  // cells cut from it is exactly what those cells hold in the whole.
  scaler_.Scale(pixels, width, height, {image_.data(), imageWidth, imageWidth, rows * kCellPixels});
  // In bands of a few rows, the cells that changed: a moving shape leaves
  // much of its bounding box as it was.
  for (int top = 0; top < rows; top += kBandRows) {
    const int bandRows = std::min(kBandRows, rows - top);
    int left = columns, right = -1;
    if (!valid_) {
      left = 0;
      right = columns - 1;
    } else {
      for (int y = top * kCellPixels; y < (top + bandRows) * kCellPixels; ++y) {
        const uint32_t* now = &image_[static_cast<size_t>(y) * imageWidth];
        const uint32_t* before = &converted_[static_cast<size_t>(y) * imageWidth];
        int x = 0;
        while (x < left * kCellPixels && now[x] == before[x]) ++x;
        left = std::min(left, x / kCellPixels);
        x = imageWidth - 1;
        while (x >= (right + 1) * kCellPixels && now[x] == before[x]) --x;
        right = std::max(right, x / kCellPixels);
      }
    }
    if (right < left) continue;
    // Whole steps of columns, so the same few sizes of canvas come back.
    left = left / kColumnStep * kColumnStep;
    right = std::min(columns - 1, (right / kColumnStep + 1) * kColumnStep - 1);
    Convert(left, top, right - left + 1, bandRows);
  }
  converted_ = image_;
  valid_ = true;
  for (int y = 0; y < rows; ++y)
    std::copy_n(&cells_[static_cast<size_t>(y) * columns], columns, &canvas.At(cells.column, cells.row + y));
}

void SymbolPicture::Convert(int firstColumn, int firstRow, int columns, int rows) {
  ChafaHandle<ChafaCanvas>& canvas = chafa_->canvases[{columns, rows}];
  if (!canvas) {
    // Sizes come and go with what moves; a few are kept.
    if (chafa_->canvases.size() > 16) {
      chafa_->canvases.clear();
      return Convert(firstColumn, firstRow, columns, rows);
    }
    ChafaHandle<ChafaCanvasConfig> config(chafa_canvas_config_copy(chafa_->config.get()));
    chafa_canvas_config_set_geometry(config.get(), columns, rows);
    canvas.reset(chafa_canvas_new(config.get()));
  }
  ChafaCanvas* chafaCanvas = canvas.get();
  const int imageWidth = columns_ * kCellPixels;
  const uint32_t* corner = &image_[static_cast<size_t>(firstRow) * kCellPixels * imageWidth +
                                   static_cast<size_t>(firstColumn) * kCellPixels];
  chafa_canvas_draw_all_pixels(chafaCanvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED, reinterpret_cast<const guint8*>(corner),
                               columns * kCellPixels, rows * kCellPixels, imageWidth * 4);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      TerminalCell& cell = cells_[static_cast<size_t>(firstRow + y) * columns_ + firstColumn + x];
      cell.character = chafa_canvas_get_char_at(chafaCanvas, x, y);
      if (depth_ == ColourDepth::Mono) {
        // The symbol in the terminal's light foreground on its dark background.
        cell.foreground = 1;
        cell.background = 0;
        continue;
      }
      gint fg = 0, bg = 0;
      chafa_canvas_get_raw_colors_at(chafaCanvas, x, y, &fg, &bg);
      // Below 0 is "transparent", which an opaque picture has only where
      // a colour goes unused (a blank's foreground).
      cell.background = bg < 0 ? black_ : static_cast<uint32_t>(bg) & 0xFFFFFF;
      cell.foreground = fg < 0 ? cell.background : static_cast<uint32_t>(fg) & 0xFFFFFF;
    }
  }
}
