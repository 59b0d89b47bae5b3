#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/keyboard/keyboard.h"
#include "machine/machine_observer.h"
#include "machine/runtime/numbers.h"
#include "machine/vga/dac_ports.h"
#include "palette/palette_table.h"
#include "scenes/tunnel_scene.h"
#include "show/show_sequence.h"

namespace {

class TunnelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShowState(12LL * 3600 * kUnitsPerSecond);
    SetScreenMode(ScreenMode::Graphics);
  }
  void TearDown() override { SetMachineObserver(nullptr); }
};

bool InBounds(const PathPoint& p) { return p.x >= 156 && p.x <= 165 && p.y >= 96 && p.y <= 105; }

TEST_F(TunnelTest, RingsShrinkToThePointAndDarkenEveryTwoRings) {
  for (PathPoint& p : TunnelPath) p = {160, 100};
  DrawTunnel();
  // With one centre, ring i alone reaches x = 160 + 100 - i on the centre row.
  const int nearColours[] = {50, 50, 49, 48, 48, 48, 47, 46, 46, 46, 45, 44};
  for (int i = 0; i <= 11; ++i) EXPECT_EQ(GetPixel(260 - i, 100), nearColours[i]) << "ring " << i;
  const int farColours[] = {6, 5, 4, 4, 4, 3, 2, 2, 2, 1, 0, 0};
  for (int i = 89; i <= 100; ++i) EXPECT_EQ(GetPixel(260 - i, 100), farColours[i - 89]) << "ring " << i;
  // Radius 100 spans 84 rows up and down in this mode; nothing lies outside.
  EXPECT_EQ(GetPixel(160, 16), 50);
  EXPECT_EQ(GetPixel(160, 184), 50);
  EXPECT_EQ(GetPixel(59, 100), 0);
  EXPECT_EQ(GetPixel(160, 15), 0);
}

// The far point as integers: half the jittered sum, halves to the even side.
int16_t Midpoint(int previous, int jitter, int centre) {
  const int sum = previous + jitter + centre;
  const int half = sum / 2;
  return static_cast<int16_t>(sum % 2 == 0 || half % 2 == 0 ? half : half + 1);
}

TEST_F(TunnelTest, FarPointFollowsTheJitteredMidpointAndStaysInBounds) {
  for (PathPoint& p : TunnelPath) p = {159, 99};
  int ties = 0;
  for (int frame = 0; frame < 5000; ++frame) {
    const std::vector<PathPoint> before(std::begin(TunnelPath), std::end(TunnelPath));
    // Learn the frame's two draws, then let the scene take the same two.
    const uint32_t seed = RandomSeed;
    const int jitterX = static_cast<int>(Random() * 10) - 4;
    const int jitterY = static_cast<int>(Random() * 10) - 4;
    RandomSeed = seed;
    if ((before[100].x + jitterX) % 2 != 0) ++ties;

    UpdateTunnelPath();
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(TunnelPath[i].x, before[i + 1].x) << "frame " << frame << " index " << i;
      ASSERT_EQ(TunnelPath[i].y, before[i + 1].y) << "frame " << frame << " index " << i;
    }
    ASSERT_EQ(TunnelPath[100].x, Midpoint(before[100].x, jitterX, 160)) << "frame " << frame;
    ASSERT_EQ(TunnelPath[100].y, Midpoint(before[100].y, jitterY, 100)) << "frame " << frame;
    ASSERT_TRUE(InBounds(TunnelPath[100])) << "frame " << frame;
  }
  EXPECT_GT(ties, 1000);
}

// Feeds two key presses per refresh and checks the path at every refresh.
class TunnelWatcher : public MachineObserver {
 public:
  void OnRefresh(const Frame&) override {
    ++refreshes;
    PushKey("a");
    PushKey("b");
    allInBounds &= std::all_of(std::begin(TunnelPath), std::end(TunnelPath), InBounds);
  }
  int refreshes = 0;
  bool allInBounds = true;
};

TEST_F(TunnelTest, ScenePaintsOverThePreviousPictureForTenSeconds) {
  // A colour-50 outline shuts a patch off from the corner's flood fill.
  std::fill(VideoMemory, VideoMemory + kScreenBytes, uint8_t{200});
  for (int x = 2; x <= 30; ++x) SetPixel(x, 50, 50), SetPixel(x, 80, 50);
  for (int y = 50; y <= 80; ++y) SetPixel(2, y, 50), SetPixel(30, y, 50);
  for (int i = 0; i < 256; ++i) DacRegisters[3 * i] = DacRegisters[3 * i + 1] = DacRegisters[3 * i + 2] = 33;
  PaletteTable[3] = {4, 5, 6};

  TunnelWatcher watcher;
  SetMachineObserver(&watcher);
  const double start = MachineSeconds();
  TunnelScene();
  const double seconds = MachineSeconds() - start;
  SetMachineObserver(nullptr);

  EXPECT_GT(seconds, 10.0 - 0.056);
  EXPECT_LT(seconds, 10.0 + 0.056 + 0.015);
  EXPECT_NEAR(watcher.refreshes, seconds * 70.086, 2);
  EXPECT_TRUE(watcher.allInBounds);
  // One key taken per frame: the buffer fills up, as two come in each refresh.
  int left = 0;
  while (!ReadKey().empty()) ++left;
  EXPECT_EQ(left, 15);

  EXPECT_EQ(GetPixel(319, 199), 50);
  EXPECT_EQ(GetPixel(10, 30), 50);
  EXPECT_EQ(GetPixel(15, 65), 200);
  // The caption row: blank cells past the 30 characters, only ink or 0 within.
  bool ink = false;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const int p = GetPixel(x, y);
      if (x >= 240) EXPECT_EQ(p, 0) << "(" << x << ", " << y << ")";
      else EXPECT_TRUE(p == 0 || p == 63) << "(" << x << ", " << y << ")";
      ink |= p == 63;
    }
  }
  EXPECT_TRUE(ink);

  for (int i = 0; i < 256; ++i) {
    const int grey = i < 64 ? i : 33;
    EXPECT_EQ(DacRegisters[3 * i], grey) << "entry " << i;
    EXPECT_EQ(DacRegisters[3 * i + 1], grey) << "entry " << i;
    EXPECT_EQ(DacRegisters[3 * i + 2], grey) << "entry " << i;
  }
  EXPECT_EQ(PaletteTable[3].r, 4);
  EXPECT_EQ(PaletteTable[3].g, 5);
  EXPECT_EQ(PaletteTable[3].b, 6);
}

TEST_F(TunnelTest, EntryTakesTwoNumbersPerRingXFirst) {
  // 202 draws: x of ring 0, y of ring 0, x of ring 1, ...
  std::vector<float> draws(202);
  for (float& d : draws) d = Random();
  ResetShowState(12LL * 3600 * kUnitsPerSecond);
  SetScreenMode(ScreenMode::Graphics);
  struct FirstRefresh : MachineObserver {
    void OnRefresh(const Frame&) override {
      if (!seen) path.assign(std::begin(TunnelPath), std::end(TunnelPath));
      seen = true;
    }
    bool seen = false;
    std::vector<PathPoint> path;
  } first;
  SetMachineObserver(&first);
  TunnelScene();
  SetMachineObserver(nullptr);
  ASSERT_EQ(first.path.size(), 101u);
  // By the first refresh one frame has shifted the path by one index.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(first.path[i].x, draws[2 * (i + 1)] < 0.5f ? 159 : 160) << "ring " << i;
    EXPECT_EQ(first.path[i].y, draws[2 * (i + 1) + 1] < 0.5f ? 99 : 100) << "ring " << i;
  }
}

}  // namespace
