/*
 * Remaps the red, green and blue bytes of an RGBA picture in place by table lookup, leaving alpha
 * alone. Apply calls Prepare only when one of the four sizes differs from the last call's. Prepare
 * builds the tables and gives each screen row nine table numbers, ordered phase * 3 + channel, as
 * Apply reads them.
 */
#include "web/page_crt_look.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "present/common/crt_look.h"

void PageCrt::Apply(uint8_t* rgba, int width, int height, int columns, int rows) {
  if (width != width_ || height != height_ || columns != columns_ || rows != rows_)
    Prepare(width, height, columns, rows);
  // (Plain pointers: the containers' indexing is not inlined here.)
  const uint8_t* tables = tables_.data()->data();
  const uint16_t* chosen = rowTables_.data();
  for (int y = 0; y < height; ++y, chosen += 9) {
    uint8_t* pixel = rgba + static_cast<size_t>(y) * width * 4;
    const uint8_t* t[9];
    for (int k = 0; k < 9; ++k) t[k] = tables + 256 * static_cast<size_t>(chosen[k]);
    int x = 0;
    for (; x + 3 <= width; x += 3, pixel += 12) {
      for (int k = 0; k < 3; ++k) {
        pixel[4 * k] = t[3 * k][pixel[4 * k]];
        pixel[4 * k + 1] = t[3 * k + 1][pixel[4 * k + 1]];
        pixel[4 * k + 2] = t[3 * k + 2][pixel[4 * k + 2]];
      }
    }
    // One or two columns may be left over: at width 8 the loop above stops at x = 6, and these
    // take phases 0 and 1.
    for (int k = 0; x < width; ++x, ++k, pixel += 4) {
      pixel[0] = t[3 * k][pixel[0]];
      pixel[1] = t[3 * k + 1][pixel[1]];
      pixel[2] = t[3 * k + 2][pixel[2]];
    }
  }
}

void PageCrt::Prepare(int width, int height, int columns, int rows) {
  width_ = width;
  height_ = height;
  columns_ = columns;
  rows_ = rows;
  const CrtPattern pattern = MakeCrtPattern(width, height, columns, rows);
  tables_.clear();
  rowTables_.assign(static_cast<size_t>(height) * 9, 0);
  std::map<long, uint16_t> byLift;
  for (int y = 0; y < height && !pattern.lift.empty(); ++y) {
    for (int phase = 0; phase < 3; ++phase) {
      for (int channel = 0; channel < 3; ++channel) {
        const double lift = pattern.Lift(phase, y, channel);
        // Lifts rounding to the same multiple of 2^-20 share a table (0.5 has key 524288). The
        // size is read before the append, so it is the new table's index.
        const auto [at, added] = byLift.try_emplace(std::lround(lift * (1 << 20)), tables_.size());
        if (added) {
          std::array<uint8_t, 256>& table = tables_.emplace_back();
          for (int c = 0; c < 256; ++c)
            table[c] = static_cast<uint8_t>(std::clamp<long>(std::lround(c + pattern.headroom[c] * lift), 0, 255));
        }
        rowTables_[static_cast<size_t>(y) * 9 + phase * 3 + channel] = at->second;
      }
    }
  }
  // With an empty pattern every row still points at table 0, so it must exist and map each byte to
  // itself.
  if (tables_.empty()) {
    std::array<uint8_t, 256>& same = tables_.emplace_back();
    for (int c = 0; c < 256; ++c) same[c] = static_cast<uint8_t>(c);
  }
}
