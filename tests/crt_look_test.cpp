#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "present/common/crt_look.h"

namespace {
struct Size {
  const char* what;
  int width, height, columns, rows;
};
// The window's and the recordings' usual sizes, whole and fractional rows per source row.
const Size kSizes[] = {
    {"record-scale=3, 3.6 lines a row", 960, 720, 320, 200},
    {"1280x960, 4.8 lines a row, grille", 1280, 960, 320, 200},
    {"square pixels at 4, 4 lines a row", 1280, 800, 320, 200},
    {"1366x1024 window, odd width", 1366, 1025, 320, 200},
    {"text mode at 1280x960, 2.4 lines a row", 1280, 960, 720, 400},
};

std::vector<uint32_t> Filtered(const Size& s, uint32_t colour, int pitchExtra = 0) {
  const int pitch = s.width + pitchExtra;
  std::vector<uint32_t> picture(static_cast<size_t>(pitch) * s.height, colour);
  CrtFilter filter;
  filter.Apply({picture.data(), pitch, s.width, s.height}, s.columns, s.rows);
  return picture;
}

int ChannelOf(uint32_t pixel, int channel) { return (pixel >> (16 - 8 * channel)) & 0xFF; }

double RowMean(const std::vector<uint32_t>& picture, const Size& s, int y, int channel) {
  double sum = 0;
  for (int x = 0; x < s.width; ++x) sum += ChannelOf(picture[static_cast<size_t>(y) * s.width + x], channel);
  return sum / s.width;
}

TEST(CrtLook, FlatColoursKeepTheirMeanAndFullWhiteStaysFlat) {
  for (const Size& s : kSizes) {
    for (const uint32_t colour : {0xFF000000u, 0xFF404040u, 0xFF801000u, 0xFFC08020u, 0xFFFFFFFFu, 0xFF00FF00u}) {
      const std::vector<uint32_t> picture = Filtered(s, colour);
      for (int channel = 0; channel < 3; ++channel) {
        double sum = 0;
        for (const uint32_t p : picture) sum += ChannelOf(p, channel);
        // Each pixel is rounded to a whole level: the mean may be off by half of one.
        EXPECT_NEAR(sum / picture.size(), ChannelOf(colour, channel), 0.5)
            << s.what << std::hex << " colour " << colour << " channel " << channel;
      }
      // Full and empty channels cannot lift or dim: they stay as they were everywhere.
      if (colour == 0xFFFFFFFFu || colour == 0xFF000000u || colour == 0xFF00FF00u) {
        for (const uint32_t p : picture) ASSERT_EQ(p, colour) << s.what;
      }
      for (const uint32_t p : picture) ASSERT_EQ(p >> 24, 0xFFu) << s.what << ": opaque";
    }
  }
}

TEST(CrtLook, RowBordersAreDarkerThanRowMiddles) {
  // Four screen rows per source row: rows 0 and 3 of each border it, 1 and 2 are its middle.
  const Size s{"square pixels at 4", 1280, 800, 320, 200};
  const std::vector<uint32_t> picture = Filtered(s, 0xFF606060u);
  for (int row = 0; row < 200; row += 37) {
    const double border = RowMean(picture, s, 4 * row, 1), middle = RowMean(picture, s, 4 * row + 1, 1);
    EXPECT_LT(border, 0.6 * middle) << "source row " << row;
    EXPECT_EQ(RowMean(picture, s, 4 * row + 3, 1), border) << "the beam is the same above and below its middle";
  }
  // At 3.6 lines a row the lines still show: the darkest screen row of a source row well below its brightest.
  const Size odd{"record-scale=3", 960, 720, 320, 200};
  const std::vector<uint32_t> small = Filtered(odd, 0xFF606060u);
  double low = 255, high = 0;
  for (int y = 0; y < 18; ++y) {  // five source rows
    low = std::min(low, RowMean(small, odd, y, 1));
    high = std::max(high, RowMean(small, odd, y, 1));
  }
  EXPECT_LT(low, 0.7 * high);
}

TEST(CrtLook, BrightColoursCloseTheGapDimOnesKeepIt) {
  const Size s{"square pixels at 4", 1280, 800, 320, 200};
  double previousDepth = 2;
  for (const uint32_t level : {0x40u, 0x80u, 0xC0u, 0xE8u, 0xFFu}) {
    const std::vector<uint32_t> picture = Filtered(s, 0xFF000000u | level << 8);
    const double border = RowMean(picture, s, 0, 1), middle = RowMean(picture, s, 1, 1);
    const double depth = (middle - border) / level;
    // Below the knee the depth is the same but for rounding; above it, less and less.
    EXPECT_LT(depth, previousDepth + 0.01) << "level " << level << ": the gap fills in as the beam brightens";
    if (level >= 0xC0) {
      EXPECT_LT(depth, previousDepth - 0.05) << "level " << level;
    }
    previousDepth = depth;
  }
  EXPECT_EQ(previousDepth, 0);
}

TEST(CrtLook, GrilleOnlyFromFourScreenColumnsAPixel) {
  const struct {
    Size size;
    bool grille;
  } cases[] = {
      {{"960 wide", 960, 720, 320, 200}, false},
      {{"1279 wide", 1279, 960, 320, 200}, false},
      {{"1280 wide", 1280, 960, 320, 200}, true},
      {{"text at 2880", 2880, 1600, 720, 400}, true},
  };
  for (const auto& c : cases) {
    const std::vector<uint32_t> picture = Filtered(c.size, 0xFF606060u);
    const int y = c.size.height / c.size.rows / 2;  // a row's middle
    const uint32_t first = picture[static_cast<size_t>(y) * c.size.width];
    const uint32_t second = picture[static_cast<size_t>(y) * c.size.width + 1];
    EXPECT_EQ(first != second, c.grille) << c.size.what;
    if (!c.grille) continue;
    // Red's stripe, green's, blue's: each the brightest in its own channel.
    for (int x = 0; x < 3; ++x) {
      const uint32_t pixel = picture[static_cast<size_t>(y) * c.size.width + x];
      for (int channel = 0; channel < 3; ++channel) {
        if (channel == x) continue;
        EXPECT_GT(ChannelOf(pixel, x), ChannelOf(pixel, channel)) << c.size.what;
      }
    }
  }
}

TEST(CrtLook, WritesOnlyThePictureNotThePitchBetweenRows) {
  const Size s{"1280x960", 1280, 960, 320, 200};
  const int pitch = s.width + 5;
  std::vector<uint32_t> picture(static_cast<size_t>(pitch) * s.height, 0xFF606060u);
  for (int y = 0; y < s.height; ++y)
    for (int x = s.width; x < pitch; ++x) picture[static_cast<size_t>(y) * pitch + x] = 0xDEADBEEF;
  CrtFilter filter;
  filter.Apply({picture.data(), pitch, s.width, s.height}, s.columns, s.rows);
  for (int y = 0; y < s.height; ++y)
    for (int x = s.width; x < pitch; ++x) ASSERT_EQ(picture[static_cast<size_t>(y) * pitch + x], 0xDEADBEEFu);
}

// The graphics processor's split (base plus beam times weight, every part
// within 0..1 so plain blending draws it) gives what the filter gives.
TEST(CrtLook, SplitForBlendingIsTheSameLookWithinRange) {
  for (const Size& s : kSizes) {
    const CrtPattern p = MakeCrtPattern(s.width, s.height, s.columns, s.rows);
    for (int c = 0; c < 256; c += 5) {
      EXPECT_GE(p.Base(c), -1e-9);
      EXPECT_LE(p.Beam(c), 255 + 1e-9) << s.what << " c " << c;
      for (int y = 0; y < s.height; y += 7) {
        for (int x = 0; x < 3; ++x) {
          for (int channel = 0; channel < 3; ++channel) {
            const double w = p.Weight(x, y, channel);
            ASSERT_GE(w, 0);
            ASSERT_LE(w, 1 + 1e-9);
            const double split = p.Base(c) + p.Beam(c) * w;
            ASSERT_NEAR(split, c + p.headroom[c] * p.Lift(x, y, channel), 1e-9);
            ASSERT_LE(split, 255 + 1e-9) << s.what;
            ASSERT_GE(split, -1e-9) << s.what;
          }
        }
      }
    }
  }
}
}  // namespace
