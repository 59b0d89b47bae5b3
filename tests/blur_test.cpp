/*
 * These tests run NeighbourBlur on the emulated video memory and check the pixels it leaves. The
 * blur works in place, column by column, so a pixel's left and upper neighbours are already new
 * when it is summed, and the expected numbers depend on that order. Hand-worked cases come first,
 * then a comparison with a plain reference pass over noise. The last test checks that a zero
 * divisor ends the show with the screen untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/program_exit.h"
#include "machine/runtime/numbers.h"
#include "scenes/neighbour_blur.h"
#include "show/show_sequence.h"
#include "test_machine.h"

namespace {

class BlurTest : public ::testing::Test {
 protected:
  // The two tests that paint single pixels, and the black-screen one, fill nothing else
  // themselves, so they rely on this leaving every pixel 0.
  void SetUp() override {
    ResetShowState(12LL * 3600 * kUnitsPerSecond);
    SetScreenMode(ScreenMode::Graphics);
  }
};

struct PixelCase {
  int x, y, expected;
};

void ExpectPixels(const std::vector<PixelCase>& cases) {
  for (const PixelCase& c : cases) {
    EXPECT_EQ(GetPixel(c.x, c.y), c.expected) << "at (" << c.x << ", " << c.y << ")";
  }
}

TEST_F(BlurTest, WhiteScreenCountsNeighboursOffTheScreenAsMinusOne) {
  std::memset(VideoMemory, 255, kScreenBytes);
  NeighbourBlur(319, 199, 4, 1);
  // At (0, 0) the sum is -1 + 255 - 1 + 255 = 508, and 508 / 4 = 127. At (0, 1) the new 127 lies
  // above: -1 + 255 + 127 + 255 = 636, giving 159.
  ExpectPixels({{0, 0, 127}, {1, 0, 159}, {0, 1, 159}, {319, 0, 105}, {0, 199, 105}, {319, 199, 84}, {100, 100, 254}});
}

TEST_F(BlurTest, BlackScreenStaysBlackThoughCornersSumBelowZero) {
  // (0, 0) sums to -2, which truncates to 0 rather than flooring to -1 (255).
  NeighbourBlur(319, 199, 4, 1);
  for (int i = 0; i < kScreenBytes; ++i) ASSERT_EQ(VideoMemory[i], 0) << "pixel " << i;
}

TEST_F(BlurTest, SinglePixelSmearsTowardTheRightAndTheBottom) {
  SetPixel(10, 10, 255);
  NeighbourBlur(319, 199, 4, 1);
  // (9, 10) is reached while the centre is still 255, so it gets 255 / 4 = 63. The centre then
  // sees only the new 63 to its left and the new 63 above: 126 / 4 = 31.
  ExpectPixels({{10, 9, 63}, {9, 10, 63}, {10, 10, 31}, {11, 10, 11}, {10, 11, 11}, {12, 12, 1}});
  int nonZero = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (GetPixel(x, y) == 0) continue;
      ++nonZero;
      EXPECT_TRUE(x >= 9 && x <= 12 && y >= 9 && y <= 12) << "stray pixel at (" << x << ", " << y << ")";
    }
  }
  // The 4 by 4 square less (9, 9), whose neighbours were all still 0 when it was summed.
  EXPECT_EQ(nonZero, 15);
}

TEST_F(BlurTest, CaptionMeltCountsTheCentreToo) {
  SetPixel(5, 5, 200);
  NeighbourBlur(200, 10, 5, 2);
  // The centre adds its own old value to the two new 40s: (40 + 40 + 200) / 5 = 56.
  ExpectPixels({{5, 5, 56}, {4, 5, 40}, {5, 4, 40}});
}

// The pass written plainly: column by column through the pixel services.
void ReferenceBlur(int xMax, int yMax, int divisor, int mode) {
  if (mode != 1 && mode != 2) return;
  for (int x = 0; x <= xMax; ++x) {
    for (int y = 0; y <= yMax; ++y) {
      int s = GetPixel(x - 1, y) + GetPixel(x + 1, y) + GetPixel(x, y - 1) + GetPixel(x, y + 1);
      if (mode == 2) s += GetPixel(x, y);
      SetPixel(x, y, s / divisor);
    }
  }
}

TEST_F(BlurTest, MatchesTheColumnOrderPassOnANoisyScreen) {
  struct Call {
    int16_t xMax, yMax, divisor, mode;
  };
  const Call calls[] = {
      {319, 199, 4, 1},  // the torus softening
      {200, 10, 5, 2},   // the caption melt: right and lower edges on the screen
      {400, 250, 3, 1},  // a rectangle reaching past the screen
      {5, 7, 1, 1},      // divisor 1: a corner's -2 lands as colour 254
      {319, 199, 2, 3},  // any other mode leaves the screen alone
      {-1, 50, 4, 1},    // an empty rectangle
  };
  for (const Call& c : calls) {
    ResetShowState(12LL * 3600 * kUnitsPerSecond);
    SetScreenMode(ScreenMode::Graphics);
    uint32_t noise = 12345;
    for (int i = 0; i < kScreenBytes; ++i) {
      // A fixed seed and wrapping unsigned arithmetic give the same noise on every run.
      noise = noise * 1103515245u + 12345u;
      // Mostly dark with some bright pixels, so sums cover the whole range.
      VideoMemory[i] = static_cast<uint8_t>((noise >> 16) % 7 == 0 ? (noise >> 8) : (noise >> 20) % 8);
    }
    // Both passes overwrite their input, so the start is kept and put back before the second one.
    const std::vector<uint8_t> start(VideoMemory, VideoMemory + kScreenBytes);
    ReferenceBlur(c.xMax, c.yMax, c.divisor, c.mode);
    const std::vector<uint8_t> expected(VideoMemory, VideoMemory + kScreenBytes);

    std::memcpy(VideoMemory, start.data(), kScreenBytes);
    NeighbourBlur(c.xMax, c.yMax, c.divisor, c.mode);
    for (int i = 0; i < kScreenBytes; ++i) {
      ASSERT_EQ(VideoMemory[i], expected[i])
          << "pixel (" << i % kScreenWidth << ", " << i / kScreenWidth << ") of NeighbourBlur(" << c.xMax << ", "
          << c.yMax << ", " << c.divisor << ", " << c.mode << ")";
    }
  }
}

TEST_F(BlurTest, DivisorZeroEndsTheShowBeforeAnyPixelChanges) {
  std::memset(VideoMemory, 9, kScreenBytes);
  RecordingObserver seen;
  EXPECT_EQ(ExitStatusOf([] { NeighbourBlur(10, 10, 0, 1); }), 1);
  EXPECT_EQ(GetPixel(0, 0), 9);
  // The blur's division is the machine's integer divide: the same report.
  EXPECT_EQ(ExitStatusOf([] { IntegerDivide(1, 0); }), 1);
  ASSERT_EQ(seen.errors.size(), 2u);
  // rfind with position 0 matches only at the beginning, so this is a prefix test.
  EXPECT_EQ(seen.errors[0].rfind("Division by zero", 0), 0u) << seen.errors[0];
  EXPECT_EQ(seen.errors[0], seen.errors[1]);
}

}  // namespace
