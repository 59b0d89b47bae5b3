#include <gtest/gtest.h>

#include <vector>

#include "present/common/sharp_scaler.h"

namespace {
std::vector<uint32_t> Scaled(const std::vector<uint32_t>& source, int width, int height, int outWidth, int outHeight) {
  SharpScaler scaler;
  // A wider pitch than the picture: nothing may be written between the rows.
  const int pitch = outWidth + 3;
  std::vector<uint32_t> out(static_cast<size_t>(pitch) * outHeight, 0xDEADBEEF);
  scaler.Scale(source.data(), width, height, {out.data(), pitch, outWidth, outHeight});
  std::vector<uint32_t> picture;
  for (int y = 0; y < outHeight; ++y) {
    for (int x = 0; x < pitch; ++x) {
      if (x < outWidth) {
        picture.push_back(out[static_cast<size_t>(y) * pitch + x]);
      } else {
        EXPECT_EQ(out[static_cast<size_t>(y) * pitch + x], 0xDEADBEEF) << x << "," << y;
      }
    }
  }
  return picture;
}

TEST(SharpScaler, WholeFactorsRepeatBordersMixSmallerPicks) {
  const uint32_t k = 0xFF000000, w = 0xFFFFFFFF, r = 0xFFFF0000, g = 0xFF00FF00;
  const struct {
    const char* what;
    std::vector<uint32_t> source;
    int width, height, outWidth, outHeight;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"the same size", {k, w, r, g}, 2, 2, 2, 2, {k, w, r, g}},
      {"twice", {k, w, r, g}, 2, 2, 4, 4, {k, k, w, w, k, k, w, w, r, r, g, g, r, r, g, g}},
      // Three lines from two rows: the middle one half of each, every byte apart.
      {"one and a half down", {k, w}, 1, 2, 1, 3, {k, 0xFF808080, w}},
      {"one and a half across", {r, g}, 2, 1, 3, 1, {r, 0xFF808000, g}},
      // 1.25 times: only the output pixels across a border are mixed, by share.
      {"a quarter more", {k, w, k, w}, 4, 1, 5, 1, {k, 0xFFBFBFBF, 0xFF808080, 0xFF404040, w}},
      {"smaller", {k, w, r, g}, 4, 1, 2, 1, {w, g}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scaled(c.source, c.width, c.height, c.outWidth, c.outHeight), c.expected) << c.what;
  }
}
}  // namespace
