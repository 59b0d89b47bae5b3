/*
 * Runs the torus scene on the emulated machine and checks the pixels, DAC registers and caption
 * state it leaves. Helpers bring the machine to a known state, rebuild the ring and compose the
 * screen a frame should show, while a watcher installed as machine observer copies the screens
 * TorusScene produces for comparison. The machine and the melt state are shared globals, so runs
 * that must continue one another have no reset between them. Helpers that reset the machine have
 * to be called before the run under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/machine_observer.h"
#include "machine/runtime/numbers.h"
#include "machine/vga/dac_ports.h"
#include "palette/palette_table.h"
#include "scenes/torus_scene.h"
#include "show/show_sequence.h"

namespace {

constexpr int kSide = 127;
// Rows compared between frames, both ends included. The ring's lit rows are 10 to 116 and its top
// edge moves between 36 and 38, so it can reach row 154; rows 153 and 154 keep remains of earlier
// frames and are left out.
constexpr int kBandTop = 30, kBandBottom = 152;
constexpr int kCaptionWidth = 201, kCaptionHeight = 11;
using Screen = std::vector<uint8_t>;

// Starts the clock at noon, so timing doesn't depend on the host or on the test that ran before.
void FreshGraphicsMachine() {
  ResetShowState(12LL * 3600 * kUnitsPerSecond);
  SetScreenMode(ScreenMode::Graphics);
}

// The ring's 127 x 127 pixels, built on a machine of its own.
std::vector<uint8_t> TorusPixels() {
  // This wipes the machine, so callers fetch the ring before they prepare the screen they mean to
  // test.
  FreshGraphicsMachine();
  std::vector<int16_t> block(kTorusBlockWords);
  BuildTorusBlock(block);
  std::vector<uint8_t> pixels(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i) pixels[i] = BlockPixel(block, i);
  return pixels;
}

// What a frame's band should hold: the left ring copied, the right one XORed.
Screen TwoTori(const std::vector<uint8_t>& ring, int leftX, int leftY, int rightX, int rightY) {
  Screen screen(kScreenBytes, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      screen[(leftY + y) * kScreenWidth + leftX + x] = ring[y * kSide + x];
    }
  }
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Runs after the whole left square is copied, because the copy also writes the ring's zeros
      // and would erase the right ring where they overlap. At equal positions each pixel becomes v
      // ^ v = 0. Shades go up to 61, so an overlap stays below 64.
      screen[(rightY + y) * kScreenWidth + rightX + x] ^= ring[y * kSide + x];
    }
  }
  return screen;
}

// Both row bounds are inclusive, hence the bottom + 1.
bool SameRows(const Screen& a, const Screen& b, int top, int bottom) {
  return std::equal(a.begin() + top * kScreenWidth, a.begin() + (bottom + 1) * kScreenWidth,
                    b.begin() + top * kScreenWidth);
}

// Packs the top left 201 x 11 pixels row by row, the same order in which BlockPixel indexes a
// saved caption, so the two can be compared directly.
std::vector<uint8_t> CaptionArea(const uint8_t* pixels) {
  std::vector<uint8_t> area;
  for (int y = 0; y < kCaptionHeight; ++y) {
    area.insert(area.end(), pixels + y * kScreenWidth, pixels + y * kScreenWidth + kCaptionWidth);
  }
  return area;
}

// Keeps one screen per animation frame: every frame moves the tori, so a
// new band content is a new frame.
class TorusWatcher : public MachineObserver {
 public:
  void OnRefresh(const Frame& frame) override {
    Screen screen(frame.pixels, frame.pixels + kScreenBytes);
    // Refreshes that repeat the last kept band are skipped. A refresh that showed a half-drawn
    // band would add an entry, so the frame counts in the tests also catch that.
    if (frames.empty() || !SameRows(frames.back(), screen, kBandTop, kBandBottom)) frames.push_back(screen);
    const bool sharp = CaptionArea(frame.pixels) == sharpCaption;
    // The flags can only fall, so one wrong refresh in a run is remembered. They mean something
    // only if sharpCaption was set before the run; while it is empty, no caption counts as sharp.
    if (MeltCounter <= 4) sharpWhileCountLow &= sharp;
    else blurredOnceCountHigh &= !sharp;
    if (!firstCaption) firstCaption = CaptionArea(frame.pixels);
  }

  std::vector<Screen> frames;
  std::vector<uint8_t> sharpCaption;
  bool sharpWhileCountLow = true;
  bool blurredOnceCountHigh = true;
  std::optional<std::vector<uint8_t>> firstCaption;
};

std::vector<uint8_t> FreshCaption() {
  FreshGraphicsMachine();
  SetTextColour(127);
  PrintText("Yeah, 2D Toruses! :)", true);
  return CaptionArea(VideoMemory);
}

class TorusTest : public ::testing::Test {
 protected:
  // The watchers are locals of the tests, so the global pointer must not outlast them when a test
  // is left early.
  void TearDown() override { SetMachineObserver(nullptr); }
};

TEST_F(TorusTest, RingBlockHasTheShadedProfile) {
  FreshGraphicsMachine();
  std::vector<int16_t> block(kTorusBlockWords);
  BuildTorusBlock(block);
  // The block's first word is the width in bits at 8 per pixel, 127 * 8 = 1016; the second is the
  // height in rows.
  EXPECT_EQ(block[0], kSide * 8);
  EXPECT_EQ(block[1], kSide);
  auto pixel = [&](int x, int y) { return static_cast<int>(BlockPixel(block, y * kSide + x)); };

  struct Known {
    int x, y, value;
  };
  // Samples of the middle row: the shade climbs by 2 per column from the left edge and peaks at
  // 61. The ring isn't mirrored exactly, as column 0 is lit and column 126 is not.
  const Known known[] = {{63, 63, 0}, {0, 63, 1},   {1, 63, 3},   {2, 63, 5},  {3, 63, 7},
                         {4, 63, 9},  {31, 63, 61}, {95, 63, 61}, {126, 63, 0}};
  for (const Known& k : known) EXPECT_EQ(pixel(k.x, k.y), k.value) << "block pixel (" << k.x << ", " << k.y << ")";
  for (int x = 48; x <= 78; ++x) EXPECT_EQ(pixel(x, 63), 0) << "the hole at column " << x;

  // The limits start inverted, so the first lit pixel sets all four and an empty block fails the
  // checks below.
  int largest = 0, top = kSide, bottom = -1, left = kSide, right = -1;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int v = pixel(x, y);
      largest = std::max(largest, v);
      if (v == 0) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_EQ(largest, 61);
  EXPECT_EQ(top, 10);
  EXPECT_EQ(bottom, 116);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 125);
}

// Each of the show's four runs builds the ring again, whatever the screen
// held before: every build must leave the same screen, the same block and
// the same text colour.
TEST_F(TorusTest, EveryBuildLeavesTheSameScreenAndBlock) {
  FreshGraphicsMachine();
  std::vector<int16_t> first(kTorusBlockWords);
  BuildTorusBlock(first);
  const Screen firstScreen(VideoMemory, VideoMemory + kScreenBytes);
  // Multiplying by 13 and wrapping to a byte puts every value from 0 to 255 into each 256 pixels,
  // so anything the build fails to overwrite shows up.
  for (int i = 0; i < kScreenBytes; ++i) VideoMemory[i] = static_cast<uint8_t>(i * 13);
  SetTextColour(200);
  std::vector<int16_t> again(kTorusBlockWords);
  BuildTorusBlock(again);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Screen(VideoMemory, VideoMemory + kScreenBytes), firstScreen);
  EXPECT_EQ(TextColour, 0);
}

TEST_F(TorusTest, FourRunsMakeOneApproachThatEndsInCancellation) {
  const std::vector<uint8_t> ring = TorusPixels();
  FreshGraphicsMachine();
  const struct {
    float t0, t1;
    // One frame per unit of t, the first at t0 + 1: from 45 to 60 gives 15.
    size_t frames;
  } runs[] = {{-30, -5, 25}, {-5, 20, 25}, {20, 45, 25}, {45, 60, 15}};

  std::vector<std::vector<Screen>> framesOfRun;
  for (const auto& run : runs) {
    TorusWatcher watcher;
    SetMachineObserver(&watcher);
    TorusScene(run.t0, run.t1);
    SetMachineObserver(nullptr);
    EXPECT_EQ(watcher.frames.size(), run.frames) << "run from " << run.t0 << " to " << run.t1;
    framesOfRun.push_back(watcher.frames);
  }

  const std::vector<Screen>& first = framesOfRun.front();
  ASSERT_FALSE(first.empty());
  // The first frame follows a cleared screen: everything below the caption counts.
  EXPECT_TRUE(SameRows(first.front(), TwoTori(ring, 12, 38, 190, 38), 11, kScreenHeight - 1));
  EXPECT_TRUE(SameRows(first.back(), TwoTori(ring, 36, 37, 166, 37), kBandTop, kBandBottom));

  // At t = 60 both rings have the same x: 40 + 60 and 160 - 60 are both 100. With angle 15 in
  // radians the cosine is about -0.76 and the sine 0.65, which rounds to (99, 38), so the XOR
  // clears the whole square.
  const Screen& last = framesOfRun.back().back();
  for (int y = 38; y < 38 + kSide; ++y) {
    for (int x = 99; x < 99 + kSide; ++x) {
      ASSERT_EQ(last[y * kScreenWidth + x], 0) << "pixel (" << x << ", " << y << ") of the last frame";
    }
  }
}

// A run longer than any of the show's: every frame's tori lie where the
// sine and cosine of its angle put them, also past the angles kept from
// earlier frames and runs.
TEST_F(TorusTest, EveryFrameOfALongRunIsJitteredByItsOwnAngle) {
  const std::vector<uint8_t> ring = TorusPixels();
  FreshGraphicsMachine();
  TorusWatcher watcher;
  SetMachineObserver(&watcher);
  TorusScene(-30, 50);
  SetMachineObserver(nullptr);
  // Stops the test here on a wrong count, since the loop indexes frames up to 79.
  ASSERT_EQ(watcher.frames.size(), 80u);
  for (int a = 1; a <= 80; ++a) {
    const auto angle = static_cast<float>(a);
    const auto t = static_cast<long double>(-30 + a);
    // Rounding comes after the sums. For a = 1, t is -29 and the cosine 0.54: left 11.54 gives 12,
    // right 189.54 gives 190, and y 37.84 gives 38.
    const long double x = Cosine(angle);
    const int y = RoundToInteger(static_cast<long double>(Sine(angle)) + 37);
    const Screen expected = TwoTori(ring, RoundToInteger(x + 40 + t), y, RoundToInteger(x + (160 - t)), y);
    EXPECT_TRUE(SameRows(watcher.frames[a - 1], expected, kBandTop, kBandBottom)) << "angle " << a;
  }
}

TEST_F(TorusTest, CaptionStaysSharpForFourChecksThenMeltsAcrossRuns) {
  TorusWatcher firstRun;
  firstRun.sharpCaption = FreshCaption();
  // Clears the reference caption off the screen again before the scene draws its own.
  FreshGraphicsMachine();
  SetMachineObserver(&firstRun);
  TorusScene(-30, -5);
  SetMachineObserver(nullptr);
  EXPECT_TRUE(firstRun.sharpWhileCountLow);
  EXPECT_TRUE(firstRun.blurredOnceCountHigh);
  EXPECT_GT(MeltCounter, 4);
  EXPECT_EQ(CaptionSaved, 1);
  EXPECT_EQ(CaptionBlock[0], kCaptionWidth * 8);
  EXPECT_EQ(CaptionBlock[1], kCaptionHeight);

  // Copied out now, because the second run goes on melting and may replace the block. No reset
  // follows, so the counter and the saved caption carry over.
  std::vector<uint8_t> saved(kCaptionWidth * kCaptionHeight);
  for (size_t i = 0; i < saved.size(); ++i) saved[i] = BlockPixel(CaptionBlock, static_cast<int>(i));
  const int16_t checksSoFar = MeltCounter;

  // The next run prints a fresh caption and covers it with the saved one
  // before anything is shown.
  TorusWatcher secondRun;
  SetMachineObserver(&secondRun);
  TorusScene(-5, 20);
  SetMachineObserver(nullptr);
  ASSERT_TRUE(secondRun.firstCaption.has_value());
  EXPECT_EQ(*secondRun.firstCaption, saved);
  EXPECT_GT(MeltCounter, checksSoFar);

  ResetTorusState();
  EXPECT_EQ(CaptionSaved, 0);
  EXPECT_EQ(MeltCounter, 0);
  EXPECT_TRUE(std::all_of(std::begin(CaptionBlock), std::end(CaptionBlock), [](int16_t w) { return w == 0; }));
}

TEST_F(TorusTest, LeavesItsPaletteOnTheDacAndTheBandClearedToRow152) {
  FreshGraphicsMachine();
  // Fills the table with colours unlike the scene's, so the loop below can tell that the DAC took
  // the scene's palette while the table kept its own.
  for (int i = 0; i < 256; ++i) PaletteTable[i] = {static_cast<int16_t>(i % 64), 7, static_cast<int16_t>(63 - i % 64)};
  TorusScene(-30, -5);

  for (int i = 0; i < 256; ++i) {
    int r = 0, g = 0, b = 0;
    // Black to red over 0 to 63, then red to white: entry 100 is (63, 36, 36) and 127, the
    // caption's colour, is white. Entries 128 to 254 stay black.
    if (i < 64) r = i;
    else if (i < 128) r = 63, g = b = i - 64;
    else if (i == 255) r = g = b = 63;
    EXPECT_EQ(DacRegisters[3 * i], r) << "DAC entry " << i;
    EXPECT_EQ(DacRegisters[3 * i + 1], g) << "DAC entry " << i;
    EXPECT_EQ(DacRegisters[3 * i + 2], b) << "DAC entry " << i;
    EXPECT_EQ(PaletteTable[i].r, i % 64);
    EXPECT_EQ(PaletteTable[i].g, 7);
    EXPECT_EQ(PaletteTable[i].b, 63 - i % 64);
  }
  EXPECT_EQ(TextColour, 127);

  for (int i = kBandTop * kScreenWidth; i < (kBandBottom + 1) * kScreenWidth; ++i) {
    ASSERT_EQ(VideoMemory[i], 0) << "band pixel (" << i % kScreenWidth << ", " << i / kScreenWidth << ")";
  }
  // The ring's lowest rows reach below the box fill and stay.
  const bool leftovers = std::any_of(VideoMemory + 153 * kScreenWidth, VideoMemory + 155 * kScreenWidth,
                                     [](uint8_t p) { return p != 0; });
  // The run's last frame has its top edge at row 37, so its lowest lit row is 37 + 116 = 153.
  EXPECT_TRUE(leftovers);
}

}  // namespace
