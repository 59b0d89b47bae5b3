/*
 * Checks the palette fades by filling PaletteTable, calling a fade and comparing DacRegisters,
 * which hold red, green and blue of colour i from index 3 * i. Both are global, so the fixture
 * resets the show's state and enters graphics mode before each of its tests. The timed fades are
 * also watched frame by frame through a RecordingObserver, with durations read from the machine's
 * clock. The scaling arithmetic has a test of its own that needs no fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/bios/screen_services.h"
#include "machine/runtime/numbers.h"
#include "machine/vga/dac_ports.h"
#include "palette/fades.h"
#include "palette/palette_table.h"
#include "test_machine.h"

namespace {
class Fades : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShowState(kNoon);
    SetScreenMode(ScreenMode::Graphics);
  }
  // Components stay within 0 to 63, so masking to six bits leaves them alone. Entry 10, for
  // example, becomes {10, 6, 53}, since 70 % 64 is 6.
  static void FillTable() {
    for (int i = 0; i < 256; ++i)
      PaletteTable[i] = {static_cast<int16_t>(i % 64), static_cast<int16_t>((i * 7) % 64),
                         static_cast<int16_t>(63 - i % 64)};
  }
  static bool DacEqualsTable() {
    for (int i = 0; i < 256; ++i)
      if (DacRegisters[3 * i] != PaletteTable[i].r || DacRegisters[3 * i + 1] != PaletteTable[i].g ||
          DacRegisters[3 * i + 2] != PaletteTable[i].b)
        return false;
    return true;
  }
  static bool DacAll(uint8_t v) {
    for (uint8_t c : DacRegisters)
      if (c != v) return false;
    return true;
  }
};
}  // namespace

TEST_F(Fades, LevelsAreRoundedNotTruncated) {
  // The written value is c * level / 63, rounded: 31 / 63 gives 0 but 32 / 63 gives 1, and 40 * 20
  // / 63 = 12.7 gives 13 where truncation would give 12.
  const struct {
    int16_t c, level;
    uint8_t written;
  } cases[] = {{31, 1, 0}, {32, 1, 1}, {40, 20, 13}, {10, 32, 5}, {62, 62, 61}, {63, 32, 32}, {63, 63, 63}, {0, 63, 0}};
  for (const auto& c : cases) {
    PaletteTable[3] = {c.c, c.c, c.c};
    FadePalette(c.level);
    EXPECT_EQ(DacRegisters[9], c.written) << c.c << " at level " << c.level;
  }
}

// The whole-number scaling against the quotient rounded on the FPU, for every
// component and every 16-bit level: products that wrap, negative ones, and
// those one short of and one past a multiple of 63.
TEST(FadedComponent, EqualsTheRoundedQuotientForEveryLevel) {
  for (int c = 0; c < 64; ++c) {
    for (int level = -32768; level <= 32767; ++level) {
      // The product is cut to 16 bits before the division. For c = 63 and level 521, 32823 wraps
      // to -32713, and the expected result is -519 rather than 521.
      const auto product = static_cast<int16_t>(c * level);
      const int16_t expected = RoundToInteger(static_cast<long double>(product) / 63.0L);
      ASSERT_EQ(FadedComponent(static_cast<int16_t>(c), static_cast<int16_t>(level)), expected)
          << c << " at level " << level;
    }
  }
}

TEST_F(Fades, FirstFadeMasksRawWordsToSixBits) {
  PaletteTable[0] = {811, -1, 64};  // 0x32B -> 0x2B; 0xFFFF -> 63; 64 -> 0
  FadePalette(0);
  EXPECT_EQ(PaletteTable[0].r, 43);
  EXPECT_EQ(PaletteTable[0].g, 63);
  EXPECT_EQ(PaletteTable[0].b, 0);
  EXPECT_TRUE(DacAll(0));  // level 0 still blacks out everything
  // The masked colour comes back at full level, so blacking out the DAC did not wipe the table.
  FadePalette(63);
  EXPECT_EQ(DacRegisters[0], 43);
}

TEST_F(Fades, FullLevelWritesTheTableUnchanged) {
  FillTable();
  // Comparing the DAC with the table alone would miss a fade that changed both, so the old entries
  // are kept.
  std::vector<PaletteEntry> before(PaletteTable, PaletteTable + 256);
  FadePalette(63);
  EXPECT_TRUE(DacEqualsTable());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(PaletteTable[i].g, before[i].g);
}

TEST_F(Fades, FadeInAndOutTakeSixtyFourTicksEach) {
  FillTable();
  RecordingObserver seen;
  std::vector<int> levelsSeen;  // entry 63 holds 63, so it shows the level itself
  seen.onFrame = [&](const Frame& f) { levelsSeen.push_back(f.dac[63 * 3]); };
  PaletteTable[63] = {63, 63, 63};
  FadePalette(0);
  WaitSeconds(0.01f);  // start right after a tick
  const double start = MachineSeconds();
  FadeIn();
  EXPECT_TRUE(DacEqualsTable());
  const double fadeIn = MachineSeconds() - start;
  FadeOut();
  EXPECT_TRUE(DacAll(0));
  // One tick of the PC timer is about 54.9 ms, so 64 of them take about 3.5 s.
  const double tick = 65536.0 / 1193182.0;
  EXPECT_NEAR(fadeIn, 64 * tick, 1e-6);
  EXPECT_NEAR(MachineSeconds() - start, 128 * tick, 1e-6);
  // Every level from 0 up to 63 and back down reached the screen, in order.
  std::vector<int> expected;
  for (int l = 0; l <= 63; ++l) expected.push_back(l);
  for (int l = 63; l >= 0; --l) expected.push_back(l);
  // A tick outlasts a screen refresh, so a level shows on several frames in a row; each run is
  // reduced to one entry before comparing.
  std::vector<int> collapsed;
  for (int v : levelsSeen)
    if (collapsed.empty() || collapsed.back() != v) collapsed.push_back(v);
  expected.erase(expected.begin() + 64);  // 63 shows once across the turn
  EXPECT_EQ(collapsed, expected);
}

TEST_F(Fades, FadeToWhiteClearsAndBrightensOneLevelPerRefresh) {
  FillTable();
  std::vector<PaletteEntry> before(PaletteTable, PaletteTable + 256);
  // The whole screen gets a colour other than 0, so the pixel check in the observer can only pass
  // once the picture has been cleared.
  FillBox(0, 0, 319, 199, 77);
  RecordingObserver seen;
  std::vector<int> grey;
  seen.onFrame = [&](const Frame& f) {
    ASSERT_EQ(f.pixels[12345], 0);
    // The table holds red 8 for entry 200, so a climb from 0 to 63 there comes from the fade and
    // not from the table.
    grey.push_back(f.dac[200 * 3]);
  };
  FadeToWhite();
  EXPECT_TRUE(DacAll(63));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(PaletteTable[i].b, before[i].b);
  ASSERT_GE(grey.size(), 64u);
  for (int l = 0; l < 64; ++l) EXPECT_EQ(grey[l], l) << "frame " << l;
  // Then held white for a second.
  const double refresh = 800.0 * 449.0 / 25175000.0;
  EXPECT_NEAR((grey.size() - 64) * refresh, 1.0, 0.07);
}
