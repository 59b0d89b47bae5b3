#include "present/common/image_resample.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
// Source pixels and their share (in 1/width-of-target units) of each target pixel.
struct Tap {
  int index;
  int weight;
};
std::vector<std::vector<Tap>> BoxTaps(int sourceSize, int targetSize) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(targetSize));
  // Target pixel t covers [t * source, (t + 1) * source) in units where each
  // source pixel spans `targetSize` units: integer overlaps, no rounding drift.
  for (int t = 0; t < targetSize; ++t) {
    const int64_t from = int64_t{t} * sourceSize, to = from + sourceSize;
    for (int64_t i = from / targetSize; i * targetSize < to; ++i) {
      const int64_t overlap = std::min(to, (i + 1) * targetSize) - std::max(from, i * targetSize);
      if (overlap > 0) taps[t].push_back({static_cast<int>(i), static_cast<int>(overlap)});
    }
  }
  return taps;
}

}  // namespace

RgbImage ResampleImage(const RgbImage& source, int width, int height) {
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0) return out;
  const auto across = BoxTaps(source.width, width);
  const auto down = BoxTaps(source.height, height);
  // Across first, into sums still scaled by the source width.
  std::vector<uint32_t> rows(static_cast<size_t>(width) * source.height * 3);
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* in = source.rgb.data() + static_cast<size_t>(y) * source.width * 3;
    uint32_t* sums = rows.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x)
      for (const Tap& t : across[x])
        for (int c = 0; c < 3; ++c) sums[x * 3 + c] += uint32_t{in[t.index * 3 + c]} * t.weight;
  }
  const uint64_t total = uint64_t{static_cast<uint32_t>(source.width)} * static_cast<uint32_t>(source.height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        uint64_t sum = 0;
        for (const Tap& t : down[y])
          sum += uint64_t{rows[(static_cast<size_t>(t.index) * width + x) * 3 + c]} * t.weight;
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>((sum + total / 2) / total);
      }
    }
  }
  return out;
}
