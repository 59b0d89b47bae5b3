#include "present/common/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace {
// Two channels at a time, each with room to be multiplied by 256.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t rest = 256 - weight;
  const uint32_t evenBytes = ((a & 0x00FF00FFu) * weight + (b & 0x00FF00FFu) * rest + 0x00800080u) >> 8;
  const uint32_t oddBytes = (((a >> 8) & 0x00FF00FFu) * weight + ((b >> 8) & 0x00FF00FFu) * rest + 0x00800080u);
  return (evenBytes & 0x00FF00FFu) | (oddBytes & 0xFF00FF00u);
}
}  // namespace

void SharpScaler::MakeTaps(int from, int to, std::vector<Tap>* taps) {
  taps->resize(static_cast<size_t>(to));
  for (int i = 0; i < to; ++i) {
    if (to < from) {
      // Smaller than the source: the pixel under the output pixel's centre.
      (*taps)[i] = {static_cast<int>((static_cast<int64_t>(2 * i + 1) * from) / (2 * to)), 256};
      continue;
    }
    // In units of 1/to of a source pixel, output pixel i covers
    // [i * from, (i + 1) * from): within one source pixel, or across a border.
    const int64_t start = static_cast<int64_t>(i) * from, end = start + from;
    const int first = static_cast<int>(start / to);
    const int64_t inFirst = std::min<int64_t>(end, static_cast<int64_t>(first + 1) * to) - start;
    const uint32_t weight = static_cast<uint32_t>((inFirst * 256 + from / 2) / from);
    (*taps)[i] = {first, first + 1 < from ? weight : 256};
  }
}

void SharpScaler::Scale(const uint32_t* source, int width, int height, const PixelRows& out) {
  const int outWidth = out.width, outHeight = out.height;
  if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return;
  MakeTaps(width, outWidth, &across_);
  MakeTaps(height, outHeight, &down_);
  rows_.resize(static_cast<size_t>(outWidth) * height);
  // (A plain pointer: WebAssembly built for size calls the vector's indexing.)
  const Tap* across = across_.data();
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = source + static_cast<size_t>(y) * width;
    uint32_t* row = rows_.data() + static_cast<size_t>(y) * outWidth;
    for (int x = 0; x < outWidth; ++x) {
      const Tap t = across[x];
      row[x] = t.weight == 256 ? in[t.first] : Mix(in[t.first], in[t.first + 1], t.weight);
    }
  }
  for (int y = 0; y < outHeight; ++y) {
    const Tap t = down_[y];
    const uint32_t* first = rows_.data() + static_cast<size_t>(t.first) * outWidth;
    uint32_t* line = out.pixels + static_cast<size_t>(y) * out.pitch;
    if (t.weight == 256) {
      std::memcpy(line, first, static_cast<size_t>(outWidth) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* second = first + outWidth;
    for (int x = 0; x < outWidth; ++x) line[x] = Mix(first[x], second[x], t.weight);
  }
}
