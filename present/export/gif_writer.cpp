/*
 * Encodes frames as an animated GIF, keeping a canvas of what a viewer has on screen by then. Add
 * finds the rectangle that differs from the canvas, turns its pixels into table indices, writes it
 * through giflib, and copies the colours behind those indices back into the canvas. The indexing
 * steps leave their result in table_, indices_ and overflow_, which the writing steps then read,
 * so the order of calls within Add matters. Open has to succeed before the first Add, and the
 * first picture also supplies the global colour table.
 */
#include "present/export/gif_writer.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace {
// A colour table's size is a power of two, at least 2.
int TableSize(size_t colours) {
  // Five colours need a table of 8; none or one still gives 2.
  int size = 2;
  while (static_cast<size_t>(size) < colours) size *= 2;
  return size;
}

ColorMapObject* MakeMap(const std::vector<uint32_t>& colours) {
  // Entries past the given colours stay black; they only pad the table to the power of two giflib
  // asks for.
  std::vector<GifColorType> entries(static_cast<size_t>(TableSize(colours.size())), GifColorType{0, 0, 0});
  for (size_t i = 0; i < colours.size(); ++i)
    entries[i] = {static_cast<GifByteType>(colours[i] >> 16), static_cast<GifByteType>(colours[i] >> 8),
                  static_cast<GifByteType>(colours[i])};
  // giflib copies the entries into the map, which the caller has to free.
  return GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
}

// Squared distance over red, green and blue; alpha plays no part. The largest result is 3 * 255 *
// 255 = 195075, well inside an int.
int Distance(uint32_t a, uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// The index of the colour in a full table that is nearest to `colour`.
int Nearest(uint32_t colour, const std::vector<uint32_t>& table) {
  int index = 0;
  int best = Distance(colour, table[0]);
  // Reads 256 entries whatever the table's size, so callers come here only once it is full. On a
  // tie the lower index stays.
  for (int i = 1; i < 256; ++i) {
    const int d = Distance(colour, table[static_cast<size_t>(i)]);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}
}  // namespace

GifWriter::~GifWriter() {
  // A destructor has no way to report a failed close, so the message is dropped; call Close first
  // to learn of it.
  std::string ignored;
  Close(&ignored);
}

bool GifWriter::Fail(int code, std::string* error) {
  const char* said = GifErrorString(code);
  *error = std::string("writing the GIF: ") + (said != nullptr ? said : "giflib failed");
  return false;
}

bool GifWriter::Open(int fd, int width, int height, std::string* error) {
  int code = 0;
  gif_ = EGifOpenFileHandle(fd, &code);
  // The descriptor is this class's from the call on, so a failed open closes it too.
  if (gif_ == nullptr) {
    ::close(fd);
    return Fail(code, error);
  }
  // The delay and the looping are extension blocks, which need the 89a version of the format.
  EGifSetGifVersion(gif_, true);
  width_ = width;
  height_ = height;
  canvas_.assign(static_cast<size_t>(width) * height, 0);
  return true;
}

void GifWriter::Index(const uint32_t* pixels, const Rect& r, bool useGlobal) {
  // A slot counts as taken only when it carries the current stamp, so raising the stamp empties
  // the table without touching its 4096 slots. They start at stamp 0 and the first call uses 1.
  ++stamp_;
  const size_t mask = slots_.size() - 1;
  auto slotOf = [&](uint32_t colour) -> Slot& {
    // The 32-bit product shifted down by 20 leaves its top 12 bits, 0 to 4095, which is the range
    // of the slots. A collision moves on to the next slot, wrapping at the end.
    size_t at = (colour * 2654435761u) >> 20 & mask;
    while (slots_[at].stamp == stamp_ && slots_[at].colour != colour) at = (at + 1) & mask;
    return slots_[at];
  };
  table_.clear();
  overflow_ = false;
  if (useGlobal) {
    table_ = global_;
    // Seeding the slots with the global colours keeps them at their old indices. A new colour is
    // appended behind them, and Add notices that by the table's size.
    for (size_t i = 0; i < table_.size(); ++i) slotOf(table_[i]) = {table_[i], stamp_, static_cast<int>(i)};
  }
  auto indexOf = [&](uint32_t colour) {
    if (table_.size() < 256) {
      table_.push_back(colour);
      return static_cast<int>(table_.size()) - 1;
    }
    // More than 256: the nearest of those taken.
    overflow_ = true;
    return Nearest(colour, table_);
  };
  indices_.resize(static_cast<size_t>(r.width) * r.height);
  uint32_t lastColour = 0;
  int lastIndex = -1;
  for (int y = 0; y < r.height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(r.top + y) * width_ + r.left;
    uint8_t* out = indices_.data() + static_cast<size_t>(y) * r.width;
    for (int x = 0; x < r.width; ++x) {
      const uint32_t colour = row[x];
      // Runs of one colour skip the lookup. The test for a negative index is for the first pixel,
      // whose colour may equal the initial 0.
      if (colour != lastColour || lastIndex < 0) {
        Slot& slot = slotOf(colour);
        if (slot.stamp != stamp_) slot = {colour, stamp_, indexOf(colour)};
        lastColour = colour;
        lastIndex = slot.index;
      }
      out[x] = static_cast<uint8_t>(lastIndex);
    }
  }
}

void GifWriter::IndexMostUsed(const uint32_t* pixels, const Rect& r) {
  // The 256 colours that cover the most pixels keep theirs exactly (in a
  // 4:3 enlargement, every line not mixed from two rows); the rest take the
  // nearest of them.
  std::unordered_map<uint32_t, int64_t> counts;
  for (int y = 0; y < r.height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(r.top + y) * width_ + r.left;
    for (int x = 0; x < r.width; ++x) ++counts[row[x]];
  }
  std::vector<std::pair<int64_t, uint32_t>> byUse;
  // Counts are negated so that an ascending sort puts the most used first. Equal counts fall back
  // to the colour's value, so the result does not depend on the hash map's order.
  for (const auto& [colour, count] : counts) byUse.emplace_back(-count, colour);
  std::sort(byUse.begin(), byUse.end());
  table_.clear();
  std::unordered_map<uint32_t, int> index;
  for (const auto& [count, colour] : byUse) {
    if (table_.size() < 256) {
      index[colour] = static_cast<int>(table_.size());
      table_.push_back(colour);
    } else {
      index[colour] = Nearest(colour, table_);
    }
  }
  // indices_ already has the right size, because Index ran on the same rectangle before.
  for (int y = 0; y < r.height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(r.top + y) * width_ + r.left;
    uint8_t* out = indices_.data() + static_cast<size_t>(y) * r.width;
    for (int x = 0; x < r.width; ++x) out[x] = static_cast<uint8_t>(index[row[x]]);
  }
}

GifWriter::Rect GifWriter::Changed(const uint32_t* pixels) const {
  if (first_) return {0, 0, width_, height_};
  int left = width_, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < height_; ++y) {
    const uint32_t* a = pixels + static_cast<size_t>(y) * width_;
    const uint32_t* b = canvas_.data() + static_cast<size_t>(y) * width_;
    // Skipping equal rows also guarantees that the two scans below stop at a differing pixel.
    if (std::memcmp(a, b, static_cast<size_t>(width_) * 4) == 0) continue;
    if (top < 0) top = y;
    bottom = y + 1;
    int x0 = 0, x1 = width_;
    while (a[x0] == b[x0]) ++x0;
    while (a[x1 - 1] == b[x1 - 1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  // Nothing changed: one pixel again, to carry the delay.
  if (top < 0) return {0, 0, 1, 1};
  // Right and bottom are exclusive: a change in columns 3 to 5 gives left 3, right 6 and width 3.
  return {left, top, right - left, bottom - top};
}

bool GifWriter::PutScreen(std::string* error) {
  global_ = table_;
  ColorMapObject* map = MakeMap(global_);
  const int put = EGifPutScreenDesc(gif_, width_, height_, 8, 0, map);
  // giflib has made its own copy by now, so the map is freed before the result is looked at, on
  // success and failure alike.
  GifFreeMapObject(map);
  if (put != GIF_OK) return Fail(gif_->Error, error);
  // Loop forever: the application extension browsers read for it.
  static const GifByteType loop[3] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK || EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK ||
      EGifPutExtensionTrailer(gif_) != GIF_OK)
    return Fail(gif_->Error, error);
  return true;
}

bool GifWriter::PutPicture(const Rect& r, bool local, int delay, std::string* error) {
  GraphicsControlBlock control{};
  // Each picture stays on screen under the next, which is what lets Add send only the changed
  // rectangle.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) return Fail(gif_->Error, error);
  ColorMapObject* map = local ? MakeMap(table_) : nullptr;
  // giflib keeps its own copy of a picture's colour table, and forgets it
  // without freeing it when the next picture has none: let it go here.
  if (map == nullptr && gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  const int put = EGifPutImageDesc(gif_, r.left, r.top, r.width, r.height, false, map);
  if (map != nullptr) GifFreeMapObject(map);
  if (put != GIF_OK) return Fail(gif_->Error, error);
  for (int y = 0; y < r.height; ++y) {
    if (EGifPutLine(gif_, indices_.data() + static_cast<size_t>(y) * r.width, r.width) != GIF_OK)
      return Fail(gif_->Error, error);
  }
  return true;
}

bool GifWriter::Add(const uint32_t* pixels, int delay, std::string* error) {
  if (gif_ == nullptr) return false;
  const Rect r = Changed(pixels);
  bool local = true;
  if (first_) {
    Index(pixels, r, false);
    if (overflow_) IndexMostUsed(pixels, r);
    if (!PutScreen(error)) return false;
    local = false;
  } else {
    // The first picture's table where its colours serve; a table of its own
    // where they do not (a palette that changed).
    Index(pixels, r, true);
    // With 40 global colours, one new colour makes the table 41 and the picture gets a local
    // table, indexed afresh. With 256, a new colour sets overflow_ instead. Otherwise table_ still
    // equals global_, so the indices fit the global table.
    local = table_.size() > global_.size() || overflow_;
    if (local) Index(pixels, r, false);
    if (overflow_) IndexMostUsed(pixels, r);
  }
  if (!PutPicture(r, local, delay, error)) return false;
  // The canvas as a decoder now has it: the colours the indices stand for.
  for (int y = 0; y < r.height; ++y) {
    // Approximated colours go in as shown, not as asked for, so such pixels count as changed next
    // time and can be corrected by a later table.
    uint32_t* line = canvas_.data() + static_cast<size_t>(r.top + y) * width_ + r.left;
    const uint8_t* index = indices_.data() + static_cast<size_t>(y) * r.width;
    for (int x = 0; x < r.width; ++x) line[x] = table_[index[x]];
  }
  first_ = false;
  return true;
}

bool GifWriter::Close(std::string* error) {
  if (gif_ == nullptr) return true;
  int code = 0;
  const int closed = EGifCloseFile(gif_, &code);
  // Cleared before the result is checked, so a second Close or the destructor does not close the
  // file again.
  gif_ = nullptr;
  if (closed != GIF_OK) return Fail(code, error);
  return true;
}
