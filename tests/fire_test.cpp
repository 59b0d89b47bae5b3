/*
 * Checks the fire effect at two levels: single passes over a heat buffer that the tests own, and
 * the whole scene run against the emulated machine. The fixture resets the show state and enters
 * graphics mode first, so that random seeds and video memory start out known. Pass tests set or
 * read heat through F, call Pass, then compare the buffer with VideoMemory. The scene test instead
 * watches refreshes through a machine observer and reads the machine clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/machine_observer.h"
#include "machine/vga/dac_ports.h"
#include "palette/palette_table.h"
#include "scenes/fire_scene.h"
#include "show/show_sequence.h"

namespace {

// Field cell (0, 0) lands at screen pixel (1, 135): 135 * 320 + 1 = 43201.
constexpr uint16_t kFieldOffset = 43201;

class FireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShowState(12LL * 3600 * kUnitsPerSecond);
    SetScreenMode(ScreenMode::Graphics);
  }
  void TearDown() override { SetMachineObserver(nullptr); }

  int16_t& F(int x, int y) { return field_[y * kFireWidth + x]; }
  void Pass() { FirePass(std::span<int16_t, kFireCells>(field_.data(), kFireCells)); }

  // Parentheses matter here: braces would make a two-element vector holding kFireCells and 0. The
  // length must equal the fixed extent of the span built in Pass.
  std::vector<int16_t> field_ = std::vector<int16_t>(kFireCells, 0);
};

// The exact values hold only because SetUp resets the show state before the first pass draws its
// seeds.
TEST_F(FireTest, FirstPassSeedsFromTheShowsFirstRandomNumbers) {
  Pass();
  EXPECT_EQ(F(1, 69), 179);
  EXPECT_EQ(F(2, 69), 136);
  EXPECT_EQ(F(3, 69), 147);
}

TEST_F(FireTest, HeatClimbsAtMostTwoRowsAPass) {
  for (int pass = 1; pass <= 5; ++pass) {
    Pass();
    // Pass 1 may heat rows 67 and up, pass 5 rows 59 and up; anything above must still be zero.
    const int highestReachable = 69 - 2 * pass;
    for (int y = 0; y < highestReachable; ++y) {
      for (int x = 0; x < kFireWidth; ++x)
        ASSERT_EQ(F(x, y), 0) << "pass " << pass << " cell (" << x << ", " << y << ")";
    }
    if (pass == 1) {
      auto hot = [](int16_t v) { return v != 0; };
      EXPECT_TRUE(std::any_of(&F(0, 67), &F(0, 68), hot));
      EXPECT_TRUE(std::any_of(&F(0, 68), &F(0, 69), hot));
    }
  }
}

// The expected values fit (sum - 8) / 5 rounded down, over the cell, the three below it and the
// one two rows down. So 18 gives 2, 150 gives 28 and 5 * 254 = 1270 gives 252, while 12 would give
// 0 and the old heat stays. The lower rows must still hold their old heat when row 10 is computed.
TEST_F(FireTest, SpreadCoolsAndKeepsCellsWhoseSumIsTooSmall) {
  // Cells far above the seed row, where one pass brings no heat.
  struct Case {
    std::string name;
    std::vector<std::pair<std::pair<int, int>, int16_t>> cells;  // (x, y) -> heat
    int x, y;
    int16_t expected;
  };
  const std::vector<Case> cases = {
      {"a lone 2 sums to 2 and stays", {{{50, 10}, 2}}, 50, 10, 2},
      {"a sum of 12 keeps the old value", {{{150, 10}, 5}, {{150, 11}, 7}}, 150, 10, 5},
      {"a sum of 13 gives 1", {{{100, 12}, 13}}, 100, 10, 1},
      {"a sum of 17 gives 1", {{{120, 11}, 17}}, 120, 10, 1},
      {"a sum of 18 gives 2", {{{130, 11}, 18}}, 130, 10, 2},
      {"neighbours below count", {{{201, 11}, 100}, {{199, 11}, 50}}, 200, 10, 28},
      {"the hottest sum gives 252",
       {{{250, 10}, 254}, {{249, 11}, 254}, {{250, 11}, 254}, {{251, 11}, 254}, {{250, 12}, 254}},
       250,
       10,
       252},
  };
  for (const Case& c : cases) {
    std::fill(field_.begin(), field_.end(), int16_t{0});
    for (const auto& [at, heat] : c.cells) F(at.first, at.second) = heat;
    Pass();
    EXPECT_EQ(F(c.x, c.y), c.expected) << c.name;
    // Row 10 is shown at screen row 145, one pixel to the right.
    EXPECT_EQ(GetPixel(c.x + 1, 145 + c.y - 10), c.expected) << c.name << " on the screen";
  }
}

TEST_F(FireTest, FieldLandsAtItsWrappedOffsetAndItsEdgesStayCold) {
  VideoMemory[kFieldOffset - 1] = 77;  // screen pixel (0, 135) is never written
  for (int pass = 0; pass < 400; ++pass) Pass();

  for (int y = 0; y < kFireHeight; ++y) {
    EXPECT_EQ(F(0, y), 0) << "column 0, row " << y;
    EXPECT_EQ(F(319, y), 0) << "column 319, row " << y;
  }
  for (int y = 70; y < kFireHeight; ++y) {
    for (int x = 0; x < kFireWidth; ++x) ASSERT_EQ(F(x, y), 0) << "cell (" << x << ", " << y << ")";
  }
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < kFireWidth; ++x)
      ASSERT_TRUE(F(x, y) >= 0 && F(x, y) <= 254) << "cell (" << x << ", " << y << ")";
  }
  // Rows 0..66 byte for byte, the part past the 64,000 shown bytes included.
  for (int i = 0; i < 67 * kFireWidth; ++i) {
    // Heat never exceeds 254, as checked above, so the cast to a byte loses nothing.
    ASSERT_EQ(VideoMemory[kFieldOffset + i], static_cast<uint8_t>(field_[i])) << "cell " << i;
  }
  EXPECT_EQ(VideoMemory[kFieldOffset - 1], 77);
  EXPECT_EQ(VideoMemory[kFieldOffset + 67 * kFireWidth], 0);
  EXPECT_GT(F(160, 64), 0);  // flames reach the bottom screen row
}

// Counts refreshes and how many of them showed flames that had changed.
class FireWatcher : public MachineObserver {
 public:
  void OnRefresh(const Frame& frame) override {
    std::vector<uint8_t> flames(frame.pixels + 135 * kScreenWidth, frame.pixels + kScreenBytes);
    // The first refresh always counts as a change, because last starts empty.
    if (flames != last) ++changes;
    last = std::move(flames);
    ++refreshes;
  }
  std::vector<uint8_t> last;
  int refreshes = 0;
  int changes = 0;
};

TEST_F(FireTest, SceneRunsOnePassPerRefreshForTenSeconds) {
  // A nonzero fill makes the later checks for 0 prove that the scene cleared the screen.
  std::fill(VideoMemory, VideoMemory + kScreenBytes, uint8_t{9});
  PaletteTable[10] = {1, 2, 3};
  FireWatcher watcher;
  SetMachineObserver(&watcher);
  const double start = MachineSeconds();
  FireScene();
  const double seconds = MachineSeconds() - start;
  // The watcher is a local that is gone before TearDown runs, so it must be detached here.
  SetMachineObserver(nullptr);

  // Ten seconds from the last clock tick before the start, plus up to a tick
  // and the pass under way.
  EXPECT_GT(seconds, 10.0 - 0.056);
  EXPECT_LT(seconds, 10.0 + 0.056 + 0.015);
  EXPECT_NEAR(watcher.refreshes, seconds * 70.086, 2);
  EXPECT_GE(watcher.changes, watcher.refreshes - 3);

  for (int i = 0; i < 256; ++i) {
    // Heat maps to pure red in the DAC's six-bit range: entry 255 gives 63.
    EXPECT_EQ(DacRegisters[3 * i], i / 4) << "entry " << i;
    EXPECT_EQ(DacRegisters[3 * i + 1], 0) << "entry " << i;
    EXPECT_EQ(DacRegisters[3 * i + 2], 0) << "entry " << i;
  }
  // The scene's colours go to the DAC alone; the marker put in PaletteTable must survive.
  EXPECT_EQ(PaletteTable[10].r, 1);
  EXPECT_EQ(PaletteTable[10].g, 2);
  EXPECT_EQ(PaletteTable[10].b, 3);

  // Cleared above the flames; the cold buffer columns show as screen columns 1 and 0.
  for (int i = 0; i < 135 * kScreenWidth + 1; ++i) ASSERT_EQ(VideoMemory[i], 0) << "pixel " << i;
  for (int y = 135; y < kScreenHeight; ++y) {
    EXPECT_EQ(GetPixel(0, y), 0) << "row " << y;
    EXPECT_EQ(GetPixel(1, y), 0) << "row " << y;
  }
  EXPECT_GT(GetPixel(160, 199), 0);
}

}  // namespace
