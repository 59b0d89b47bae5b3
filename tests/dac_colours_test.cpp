// The DAC's 6-bit levels as 8-bit host colours.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "machine/vga/dac_colours.h"

TEST(DacColours, EveryLevelIsTheNearestEightBitValue) {
  // Independently: the level's share of full scale, in floating point, rounded.
  for (int v = 0; v < 64; ++v) {
    EXPECT_EQ(DacTo8Bit(static_cast<uint8_t>(v)), std::lround(v * 255.0 / 63.0)) << v;
  }
  EXPECT_EQ(DacTo8Bit(0), 0);
  EXPECT_EQ(DacTo8Bit(63), 255);
}

TEST(DacColours, AWholePaletteConvertsComponentByComponent) {
  std::vector<uint8_t> dac(768), rgb(768);
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 37) % 64);
  DacColoursTo8Bit(dac.data(), rgb.data());
  for (int i = 0; i < 768; ++i) ASSERT_EQ(rgb[i], std::lround(dac[i] * 255.0 / 63.0)) << i;
}
