#include "present/terminal/terminal_symbols.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "present/terminal/chafa_handles.h"

namespace {
// chafa looks at a cell as 8x8 pixels.
constexpr int kCellPixels = 8;
constexpr size_t kLookPixels = kCellPixels * kCellPixels;
constexpr size_t kCellRowBytes = kCellPixels * sizeof(uint32_t);
// Changed cells go to chafa in strips this many cells long (a call costs
// little beside its cells), the last one on a canvas of whole steps.
constexpr int kStripCells = 256;
constexpr int kStripStep = 16;
// The newer looks held before they become the older (7 MB a generation):
// the tunnel at 200x60 changes about 3,500 cells a refresh, whose looks
// come back within a second or two of the texture's turning; with 8,192
// looks kept seven in ten of them went to chafa, with 65,536 under half.
constexpr size_t kLooksKept = 65536;
// Two colours: chafa's ordered pattern repeats every 64 pixels across and
// down, so blocks of cells that start on a repeat come out as they do in
// the whole picture.
constexpr int kPatternCells = 8;

bool SameLook(const uint32_t* a, size_t pitchA, const uint32_t* b, size_t pitchB) {
  for (int y = 0; y < kCellPixels; ++y)
    if (std::memcmp(a + y * pitchA, b + y * pitchB, kCellRowBytes) != 0) return false;
  return true;
}

// A look's checksum: its colours and which pixel has which, a word at a time.
template <typename Look>
uint64_t LookSum(const Look& look) {
  uint64_t words[sizeof(Look) / sizeof(uint64_t)];
  std::memcpy(words, &look, sizeof words);
  uint64_t sum = 0;
  for (uint64_t word : words) {
    sum = (sum ^ word) * 0x9E3779B97F4A7C15u;
    sum ^= sum >> 29;
  }
  return sum | 1;  // 0 marks a free place
}

template <typename Look>
bool Same(const Look& a, const Look& b) {
  uint64_t wordsA[sizeof(Look) / sizeof(uint64_t)], wordsB[sizeof(Look) / sizeof(uint64_t)];
  std::memcpy(wordsA, &a, sizeof wordsA);
  std::memcpy(wordsB, &b, sizeof wordsB);
  uint64_t differ = 0;
  for (size_t i = 0; i < std::size(wordsA); ++i) differ |= wordsA[i] ^ wordsB[i];
  return differ == 0;
}

// The look of the cell at `pixels` (rows `pitch` apart); false where it has
// more than 16 colours.
template <typename Look>
bool MakeLook(const uint32_t* pixels, size_t pitch, Look* look) {
  *look = Look{};
  int colours = 0, last = 0;
  for (int y = 0; y < kCellPixels; ++y) {
    const uint32_t* row = pixels + y * pitch;
    uint64_t which = 0;
    for (int x = 0; x < kCellPixels; ++x) {
      const uint32_t colour = row[x];
      // Neighbours mostly share a colour: the last one is tried first.
      if (colours == 0 || look->colours[last] != colour) {
        last = 0;
        while (last < colours && look->colours[last] != colour) ++last;
        if (last == colours) {
          if (colours == 16) return false;
          look->colours[colours++] = colour;
        }
      }
      which |= static_cast<uint64_t>(last) << (4 * (x + kCellPixels * (y % 2)));
    }
    look->which[y / 2] |= which;
  }
  return true;
}
}  // namespace

void UseOneChafaThread() { chafa_set_n_threads(1); }

SymbolSet ChooseSymbols(const TerminalHints& hints) {
  return hints.drawsSextants ? SymbolSet::Sextants : SymbolSet::Blocks;
}

struct SymbolPicture::Chafa {
  ChafaHandle<ChafaCanvasConfig> config;
  // A canvas for each size of block or strip converted lately.
  std::map<std::pair<int, int>, ChafaHandle<ChafaCanvas>> canvases;

  ChafaCanvas* Canvas(int columns, int rows) {
    ChafaHandle<ChafaCanvas>& canvas = canvases[{columns, rows}];
    if (canvas) return canvas.get();
    // Sizes of moving blocks come and go; a few are kept.
    if (canvases.size() > 16) {
      canvases.clear();
      return Canvas(columns, rows);
    }
    ChafaHandle<ChafaCanvasConfig> sized(chafa_canvas_config_copy(config.get()));
    chafa_canvas_config_set_geometry(sized.get(), columns, rows);
    canvas.reset(chafa_canvas_new(sized.get()));
    return canvas.get();
  }
};

// Looks and the cells chafa made of them, found by checksum in a table of
// open addressing (a power of two of places, at most half of them taken).
// The table and the looks are far larger than the processor's caches, so
// the places and looks about to be asked for are fetched ahead.
struct SymbolPicture::Looks {
  struct Place {
    uint64_t sum = 0;  // a look's checksum, 0 where free
    uint32_t entry = 0;
  };
  std::vector<Place> places;
  std::vector<Look> looks;  // per entry
  std::vector<TerminalCell> cells;
  std::vector<int> slots;  // per entry: its slot in this frame's strips while it waits, else -1

  size_t Size() const { return cells.size(); }
  void Clear() {
    std::fill(places.begin(), places.end(), Place{});
    looks.clear();
    cells.clear();
    slots.clear();
  }
  // The entry whose look `look` is, else -1; *place is where its checksum
  // is or would go.
  int Find(uint64_t sum, const Look& look, size_t* place) const {
    if (places.empty()) return -1;
    const size_t mask = places.size() - 1;
    for (size_t i = sum & mask;; i = (i + 1) & mask) {
      if (places[i].sum == 0) {
        *place = i;
        return -1;
      }
      if (places[i].sum != sum) continue;
      *place = i;
      // Another look with the same checksum keeps its place: this one is
      // converted each time it comes.
      const Look& known = looks[places[i].entry];
      return Same(known, look) ? static_cast<int>(places[i].entry) : -1;
    }
  }
  // Fetches ahead the place where `sum` would be.
  void FetchPlace(uint64_t sum) const {
    if (!places.empty()) __builtin_prefetch(&places[sum & (places.size() - 1)]);
  }
  // Fetches ahead the look whose checksum `sum` is, where its place says so.
  void FetchLook(uint64_t sum) const {
    if (places.empty()) return;
    const Place& first = places[sum & (places.size() - 1)];
    if (first.sum != sum) return;
    const char* look = reinterpret_cast<const char*>(&looks[first.entry]);
    __builtin_prefetch(look);
    __builtin_prefetch(look + sizeof(Look) - 1);
  }
  // A new entry for the look; -1 where another look has its checksum.
  int Add(uint64_t sum, const Look& look, const TerminalCell& cell, int slot) {
    if (2 * (Size() + 1) > places.size()) Grow();
    size_t place = 0;
    if (Find(sum, look, &place) >= 0 || places[place].sum != 0) return -1;
    const int entry = static_cast<int>(Size());
    places[place] = {sum, static_cast<uint32_t>(entry)};
    looks.push_back(look);
    cells.push_back(cell);
    slots.push_back(slot);
    return entry;
  }
  void Grow() {
    if (places.empty()) {
      // A generation ends once a refresh has taken it past kLooksKept:
      // room for that refresh's new looks, so that its memory is not
      // doubled for them.
      const size_t room = kLooksKept + kLooksKept / 8;
      looks.reserve(room);
      cells.reserve(room);
      slots.reserve(room);
    }
    const std::vector<Place> old = std::move(places);
    places.assign(std::max<size_t>(2 * old.size(), 4 * kLooksKept), Place{});
    const size_t mask = places.size() - 1;
    for (const Place& p : old) {
      if (p.sum == 0) continue;
      size_t at = p.sum & mask;
      while (places[at].sum != 0) at = (at + 1) & mask;
      places[at] = p;
    }
  }
};

SymbolPicture::SymbolPicture(ColourDepth depth, SymbolSet symbols)
    : depth_(depth), symbols_(symbols), chafa_(std::make_unique<Chafa>()),
      black_(depth == ColourDepth::Palette256 ? 16 : 0), recent_(std::make_unique<Looks>()),
      older_(std::make_unique<Looks>()) {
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
  // would lose most of it. chafa's ordered pattern lost more of it, banded
  // the grey tunnel at 16 colours, and as it repeats only every 8 cells a
  // look seldom came back at the same place in it. In two colours
  // diffusion darkens the dark torus to nothing; an ordered pattern keeps
  // its brightness.
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  // chafa weighs a few candidate symbols a cell (its default: four); two
  // keep the credits' fine text as well at two thirds of the cost.
  chafa_canvas_config_set_work_factor(config, 0.3f);
  // A cell's error diffused within it alone, its colours' means at 16
  // colours fall short of the palette's coarse steps and darken the greys;
  // the medians keep the shades the diffusion picked.
  if (depth_ == ColourDepth::Palette16) chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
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
    converted_ = image_;
    cells_.assign(static_cast<size_t>(columns) * rows, TerminalCell{});
    chafa_->canvases.clear();
    valid_ = false;
  }
  // Scaled here, sharp, to what chafa would scale it to: then a cell cut
  // from it is exactly what that cell holds in the whole.
  scaler_.Scale(pixels, width, height, {image_.data(), imageWidth, imageWidth, rows * kCellPixels});
  if (depth_ == ColourDepth::Mono) {
    DrawChangedInPlace();
  } else {
    DrawChanged();
  }
  // The scaler writes every pixel anew.
  std::swap(image_, converted_);
  valid_ = true;
  for (int y = 0; y < rows; ++y)
    std::copy_n(&cells_[static_cast<size_t>(y) * columns], columns, &canvas.At(cells.column, cells.row + y));
}

const uint32_t* SymbolPicture::CellPixels(int column, int row) const {
  const size_t imageWidth = static_cast<size_t>(columns_) * kCellPixels;
  return &image_[static_cast<size_t>(row) * kCellPixels * imageWidth + static_cast<size_t>(column) * kCellPixels];
}

uint32_t* SymbolPicture::SlotPixels(int slot) {
  const size_t strip = static_cast<size_t>(slot / kStripCells), place = static_cast<size_t>(slot % kStripCells);
  return &strips_[strip * kStripCells * kLookPixels + place * kCellPixels];
}

bool SymbolPicture::CellChanged(int column, int row) const {
  if (!valid_) return true;
  const size_t imageWidth = static_cast<size_t>(columns_) * kCellPixels;
  const size_t at = static_cast<size_t>(CellPixels(column, row) - image_.data());
  return !SameLook(&image_[at], imageWidth, &converted_[at], imageWidth);
}

void SymbolPicture::DrawChanged() {
  const size_t imageWidth = static_cast<size_t>(columns_) * kCellPixels;
  waiting_.clear();
  waitingLooks_.clear();
  slotCells_.clear();
  // First the changed cells and their checksums; then, as they are looked
  // up, the places of those a few cells ahead and the looks found there
  // fetched meanwhile.
  changed_.clear();
  for (int y = 0; y < rows_; ++y) {
    for (int x = 0; x < columns_; ++x) {
      if (!CellChanged(x, y)) continue;
      Changed& c = changed_.emplace_back();
      c.cell = y * columns_ + x;
      c.sum = MakeLook(CellPixels(x, y), imageWidth, &c.look) ? LookSum(c.look) : 0;
    }
  }
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < changed_.size(); ++i) {
    if (i + 2 * kAhead < changed_.size()) {
      recent_->FetchPlace(changed_[i + 2 * kAhead].sum);
      older_->FetchPlace(changed_[i + 2 * kAhead].sum);
    }
    if (i + kAhead < changed_.size()) {
      recent_->FetchLook(changed_[i + kAhead].sum);
      older_->FetchLook(changed_[i + kAhead].sum);
    }
    const Changed& c = changed_[i];
    const uint32_t* pixels = CellPixels(c.cell % columns_, c.cell / columns_);
    if (c.sum == 0) {
      waiting_.push_back({c.cell, NewSlot(pixels)});
      continue;
    }
    size_t place = 0;
    int entry = recent_->Find(c.sum, c.look, &place);
    if (entry < 0) {
      // Met again: one of the newer now.
      const int old = older_->Find(c.sum, c.look, &place);
      if (old >= 0) entry = recent_->Add(c.sum, c.look, older_->cells[static_cast<size_t>(old)], -1);
    }
    if (entry >= 0) {
      const int slot = recent_->slots[static_cast<size_t>(entry)];
      if (slot >= 0) {
        waiting_.push_back({c.cell, slot});
      } else {
        cells_[static_cast<size_t>(c.cell)] = recent_->cells[static_cast<size_t>(entry)];
      }
      continue;
    }
    const int slot = NewSlot(pixels);
    waiting_.push_back({c.cell, slot});
    // A huge terminal's first picture is not all kept.
    if (recent_->Size() >= 2 * kLooksKept) continue;
    entry = recent_->Add(c.sum, c.look, TerminalCell{}, slot);
    if (entry >= 0) waitingLooks_.push_back(entry);
  }
  const int slots = static_cast<int>(slotCells_.size());
  for (int first = 0; first < slots; first += kStripCells) ConvertStrip(first, std::min(kStripCells, slots - first));
  for (const Waiting& w : waiting_) cells_[static_cast<size_t>(w.cell)] = slotCells_[static_cast<size_t>(w.slot)];
  for (int entry : waitingLooks_) {
    int& slot = recent_->slots[static_cast<size_t>(entry)];
    recent_->cells[static_cast<size_t>(entry)] = slotCells_[static_cast<size_t>(slot)];
    slot = -1;
  }
  if (recent_->Size() >= kLooksKept) {
    std::swap(recent_, older_);
    recent_->Clear();
  }
}

int SymbolPicture::NewSlot(const uint32_t* pixels) {
  const size_t imageWidth = static_cast<size_t>(columns_) * kCellPixels;
  constexpr size_t kStripWidth = static_cast<size_t>(kStripCells) * kCellPixels;
  const int slot = static_cast<int>(slotCells_.size());
  slotCells_.emplace_back();
  const size_t needed = (static_cast<size_t>(slot / kStripCells) + 1) * kStripCells * kLookPixels;
  if (strips_.size() < needed) strips_.resize(needed, 0xFF000000u);
  uint32_t* place = SlotPixels(slot);
  for (int row = 0; row < kCellPixels; ++row)
    std::memcpy(place + row * kStripWidth, pixels + row * imageWidth, kCellRowBytes);
  return slot;
}

void SymbolPicture::ConvertStrip(int firstSlot, int slots) {
  if (depth_ != ColourDepth::TrueColour) {
    // Each cell on a canvas of its own, so the error it diffuses stays in
    // it and its look alone gives its symbol; the call costs about two
    // fifths of a cell more, which the looks met again more than make up.
    ChafaCanvas* canvas = chafa_->Canvas(1, 1);
    for (int x = 0; x < slots; ++x) {
      chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                                   reinterpret_cast<const guint8*>(SlotPixels(firstSlot + x)), kCellPixels, kCellPixels,
                                   kStripCells * kCellPixels * 4);
      ReadCell(canvas, 0, 0, &slotCells_[static_cast<size_t>(firstSlot) + x]);
    }
    return;
  }
  // A short strip on a canvas a whole step wider, so the same few canvases
  // come back; the cells past its last slot are whatever is there.
  const int width = std::min(kStripCells, (slots + kStripStep - 1) / kStripStep * kStripStep);
  ChafaCanvas* canvas = chafa_->Canvas(width, 1);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                               reinterpret_cast<const guint8*>(SlotPixels(firstSlot)), width * kCellPixels, kCellPixels,
                               kStripCells * kCellPixels * 4);
  for (int x = 0; x < slots; ++x) ReadCell(canvas, x, 0, &slotCells_[static_cast<size_t>(firstSlot) + x]);
}

void SymbolPicture::DrawChangedInPlace() {
  if (!valid_) return Convert(0, 0, columns_, rows_);
  // In bands of whole repeats of the pattern, the cells that changed: a
  // moving shape leaves much of its bounding box as it was.
  const size_t imageWidth = static_cast<size_t>(columns_) * kCellPixels;
  for (int top = 0; top < rows_; top += kPatternCells) {
    const int bandRows = std::min(kPatternCells, rows_ - top);
    int left = columns_, right = -1;
    for (int y = top * kCellPixels; y < (top + bandRows) * kCellPixels; ++y) {
      const uint32_t* now = &image_[static_cast<size_t>(y) * imageWidth];
      const uint32_t* before = &converted_[static_cast<size_t>(y) * imageWidth];
      int x = 0;
      while (x < left * kCellPixels && now[x] == before[x]) ++x;
      left = std::min(left, x / kCellPixels);
      x = static_cast<int>(imageWidth) - 1;
      while (x >= (right + 1) * kCellPixels && now[x] == before[x]) --x;
      right = std::max(right, x / kCellPixels);
    }
    if (right < left) continue;
    left = left / kPatternCells * kPatternCells;
    right = std::min(columns_ - 1, (right / kPatternCells + 1) * kPatternCells - 1);
    Convert(left, top, right - left + 1, bandRows);
  }
}

void SymbolPicture::Convert(int firstColumn, int firstRow, int columns, int rows) {
  ChafaCanvas* canvas = chafa_->Canvas(columns, rows);
  const int imageWidth = columns_ * kCellPixels;
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                               reinterpret_cast<const guint8*>(CellPixels(firstColumn, firstRow)),
                               columns * kCellPixels, rows * kCellPixels, imageWidth * 4);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x)
      ReadCell(canvas, x, y, &cells_[static_cast<size_t>(firstRow + y) * columns_ + firstColumn + x]);
}

void SymbolPicture::ReadCell(ChafaCanvas* canvas, int x, int y, TerminalCell* cell) const {
  cell->character = chafa_canvas_get_char_at(canvas, x, y);
  if (depth_ == ColourDepth::Mono) {
    // The symbol in the terminal's light foreground on its dark background.
    cell->foreground = 1;
    cell->background = 0;
    return;
  }
  gint fg = 0, bg = 0;
  chafa_canvas_get_raw_colors_at(canvas, x, y, &fg, &bg);
  // Below 0 is "transparent", which an opaque picture has only where
  // a colour goes unused. A blank's foreground is whatever chafa had at
  // hand, so it is made its background: the same look, the same cell.
  cell->background = bg < 0 ? black_ : static_cast<uint32_t>(bg) & 0xFFFFFF;
  cell->foreground = fg < 0 || cell->character == ' ' ? cell->background : static_cast<uint32_t>(fg) & 0xFFFFFF;
}
