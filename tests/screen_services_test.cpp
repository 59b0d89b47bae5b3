/*
 * Checks the drawing, block and text calls by what they leave in global memory: a case draws, then
 * reads single pixels back or counts the non-zero ones. The graphics cases share a fixture that
 * resets the show state and then enters graphics mode, so no case depends on the one before. Calls
 * that end the program with an error go through ExitStatusOf, while a RecordingObserver collects
 * the messages. The last case leaves the fixture for text mode, where characters and their colours
 * land in TextScreen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fonts/font_8x8.h"
#include "machine/bios/screen_services.h"
#include "machine/vga/dac_ports.h"
#include "test_machine.h"

namespace {
class GraphicsScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShowState(kNoon);
    SetScreenMode(ScreenMode::Graphics);
  }
  // Counts only the visible screen, and a pixel drawn in colour 0 is not seen; a write just past
  // the end needs a check of its own.
  int NonZeroPixels() const {
    int n = 0;
    for (int i = 0; i < kScreenBytes; ++i) n += VideoMemory[i] != 0;
    return n;
  }
};
}  // namespace

TEST_F(GraphicsScreen, PixelsOffTheScreenReadMinusOneAndIgnoreWrites) {
  EXPECT_EQ(GetPixel(-1, 0), -1);
  EXPECT_EQ(GetPixel(320, 5), -1);
  EXPECT_EQ(GetPixel(0, 200), -1);
  // Unclipped, (0, 200) would land at 200 * 320 = 64000, the first byte after the screen, and (-1,
  // 3) at 959, the last pixel of row 2. The count finds the second, the byte at kScreenBytes the
  // first.
  SetPixel(0, 200, 9);
  SetPixel(-1, 3, 9);
  EXPECT_EQ(NonZeroPixels(), 0);
  EXPECT_EQ(VideoMemory[kScreenBytes], 0);
  SetPixel(319, 199, 256 + 7);  // colours count modulo 256
  EXPECT_EQ(GetPixel(319, 199), 7);
}

TEST_F(GraphicsScreen, CircleIsSquashedToTheScreenAspect) {
  DrawCircle(150, 100, 63.5f, 5);  // 63.5 rounds to 64, vertical radius 54
  // The four extremes: 150 - 64 and 150 + 64 across, 100 - 54 and 100 + 54 down. The pixels one
  // step further out, and the centre, must stay 0.
  for (auto [x, y] : {std::pair{86, 100}, {214, 100}, {150, 46}, {150, 154}})
    EXPECT_EQ(GetPixel(x, y), 5) << x << "," << y;
  EXPECT_EQ(GetPixel(150, 45), 0);
  EXPECT_EQ(GetPixel(85, 100), 0);
  EXPECT_EQ(GetPixel(150, 100), 0);
}

TEST_F(GraphicsScreen, CircleOfRadiusZeroSetsTheCentreAndClipsAtTheEdges) {
  DrawCircle(10, 10, 0.4f, 3);
  EXPECT_EQ(GetPixel(10, 10), 3);
  EXPECT_EQ(NonZeroPixels(), 1);
  DrawCircle(0, 0, 20, 4);  // mostly off the screen
  EXPECT_EQ(GetPixel(20, 0), 4);
  EXPECT_EQ(GetPixel(0, 17), 4);
}

TEST_F(GraphicsScreen, FloodFillStopsAtTheBorderColour) {
  DrawCircle(100, 100, 30, 7);
  // Fill and border are the same colour here. The circle reaches from x = 70 to 130, so 125 is
  // filled and 140 is not.
  FloodFill(100, 100, 7, 7);
  EXPECT_EQ(GetPixel(100, 100), 7);
  EXPECT_EQ(GetPixel(125, 100), 7);
  EXPECT_EQ(GetPixel(140, 100), 0);
  EXPECT_EQ(GetPixel(0, 0), 0);
  // Started on the border colour, nothing changes.
  std::vector<uint8_t> before(VideoMemory, VideoMemory + kScreenBytes);
  FloodFill(130, 100, 2, 7);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), VideoMemory));
}

TEST_F(GraphicsScreen, FloodFillWithAnotherColourFillsTheRegionOnce) {
  FillBox(50, 50, 60, 60, 1);  // a border box
  // Clearing the inside leaves a frame one pixel wide, at 50 and 60 on both axes.
  FillBox(51, 51, 59, 59, 0);
  SetPixel(55, 55, 4);  // a pixel of the fill colour inside is passed over, not a wall
  FloodFill(52, 52, 4, 1);
  for (int y = 51; y <= 59; ++y)
    for (int x = 51; x <= 59; ++x) ASSERT_EQ(GetPixel(x, y), 4);
  EXPECT_EQ(GetPixel(50, 50), 1);
  EXPECT_EQ(GetPixel(49, 49), 0);
}

TEST_F(GraphicsScreen, MinusOneMeansTheTextColour) {
  // The torus's black hole: a circle and a fill in colour -1 with text colour 0.
  FillBox(0, 0, 319, 199, 5);
  SetTextColour(0);
  DrawCircle(100, 100, 10, -1);
  // Both the fill and its border are -1, so both must resolve to text colour 0. The circle ends at
  // x = 110: 109 is filled, 111 keeps the 5.
  FloodFill(100, 100, -1, -1);
  EXPECT_EQ(GetPixel(100, 100), 0);
  EXPECT_EQ(GetPixel(109, 100), 0);
  EXPECT_EQ(GetPixel(111, 100), 5);
  SetTextColour(12);
  FillBox(0, 0, 3, 3, -1);
  EXPECT_EQ(GetPixel(3, 3), 12);
}

TEST_F(GraphicsScreen, FillsAndBoxesTakeAnyColourModulo256) {
  // Only -1 is special; every other colour, below -1 or past 255, wraps.
  const struct {
    int colour;
    uint8_t pixel;
  } cases[] = {{-2, 254}, {-256, 0}, {-257, 255}, {256 + 9, 9}, {1000, 232}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    // Entering the mode again blanks the screen, which the last case's fill has covered.
    SetScreenMode(ScreenMode::Graphics);
    FillBox(10, 10, 12, 12, c.colour);
    EXPECT_EQ(GetPixel(11, 11), c.pixel);
    // An outline of the same value stops a fill given that value as its border.
    FillBox(50, 50, 60, 60, c.pixel);
    // The inside must differ from the border, or the fill would have nothing to do; so it is 1
    // when the border's pixel is 0.
    FillBox(51, 51, 59, 59, c.pixel == 0 ? 1 : 0);
    FloodFill(55, 55, c.colour, c.colour);
    EXPECT_EQ(GetPixel(55, 55), c.pixel);
    EXPECT_EQ(GetPixel(61, 55), 0);
    SetScreenMode(ScreenMode::Graphics);
    FillBox(50, 50, 60, 60, 3);
    // The fill starts outside the box and has to flow round it to reach the opposite corner.
    FloodFill(0, 0, c.colour, 3);
    EXPECT_EQ(GetPixel(319, 199), c.pixel);
    EXPECT_EQ(GetPixel(55, 55), 3);
  }
}

TEST_F(GraphicsScreen, FillBoxTakesCornersInAnyOrderAndClips) {
  FillBox(10, 20, 5, 15, 6);
  EXPECT_EQ(GetPixel(5, 15), 6);
  EXPECT_EQ(GetPixel(10, 20), 6);
  // Both corners belong to the box: 6 columns by 6 rows.
  EXPECT_EQ(NonZeroPixels(), 36);
  FillBox(310, 190, 400, 300, 2);
  EXPECT_EQ(GetPixel(319, 199), 2);
  EXPECT_EQ(VideoMemory[kScreenBytes], 0);
}

TEST_F(GraphicsScreen, CaptureAndPasteWithEveryAction) {
  SetPixel(0, 0, 0x0F);
  SetPixel(1, 0, 0xF0);
  // Two header words, then a byte a pixel: 4 + 2 bytes of the 8 here.
  int16_t block[4] = {};
  // The corners are given right to left; pixel 0 must still be the left one.
  CaptureBlock(1, 0, 0, 0, block);
  EXPECT_EQ(block[0], 16);  // width in bits
  EXPECT_EQ(block[1], 1);
  EXPECT_EQ(BlockPixel(block, 0), 0x0F);
  EXPECT_EQ(BlockPixel(block, 1), 0xF0);
  const struct {
    int action;
    uint8_t expect0, expect1;
  } cases[] = {{kPasteOr, 0x3F, 0xF3},
               {kPasteAnd, 0x0C, 0x30},
               {kPasteInverse, 0xF0, 0x0F},
               {kPasteCopy, 0x0F, 0xF0},
               {kPasteXor, 0x33, 0xC3}};
  for (const auto& c : cases) {
    // The target is painted anew for each action, as the result depends on it: 0x3C with 0x0F
    // gives 0x3F by OR, 0x0C by AND and 0x33 by XOR.
    SetPixel(10, 10, 0x3C);
    SetPixel(11, 10, 0x33);
    PasteBlock(10, 10, block, c.action);
    EXPECT_EQ(GetPixel(10, 10), c.expect0) << "action " << c.action;
    EXPECT_EQ(GetPixel(11, 10), c.expect1) << "action " << c.action;
  }
  // XOR onto an identical copy leaves zero.
  PasteBlock(0, 0, block, kPasteXor);
  EXPECT_EQ(GetPixel(0, 0), 0);
  EXPECT_EQ(GetPixel(1, 0), 0);
}

TEST_F(GraphicsScreen, BlockLimitsAreIllegalFunctionCalls) {
  int16_t small[3] = {};
  int16_t block[8] = {};
  // A valid 2 x 2 block, so that the pastes below fail for their position or action and not for
  // their header.
  CaptureBlock(0, 0, 1, 1, block);
  const std::function<void()> cases[] = {
      [&] { CaptureBlock(0, 0, 2, 2, small); },        // 4 + 9 bytes > 6
      [&] { CaptureBlock(0, 0, 320, 0, block); },      // corner off the screen
      [&] { PasteBlock(319, 0, block, kPasteCopy); },  // reaches past the right edge
      [&] { PasteBlock(0, -1, block, kPasteCopy); },
      [&] { PasteBlock(0, 0, block, 5); },
      [&] { DrawCircle(10, 10, -1, 1); },
      [&] { DrawCircle(10, 10, 5, -2); },
  };
  RecordingObserver seen;
  for (const auto& f : cases) EXPECT_EQ(ExitStatusOf(f), 1);
  ASSERT_EQ(seen.errors.size(), std::size(cases));
  // rfind from position 0 tests for a prefix; the rest of the report is left open.
  for (const auto& e : seen.errors) EXPECT_EQ(e.rfind("Illegal function call", 0), 0u) << e;
  EXPECT_EQ(ExitStatusOf([] { DrawCircle(0, 0, 40000, 1); }), 1);
  EXPECT_EQ(seen.errors.back().rfind("Overflow", 0), 0u);
}

TEST_F(GraphicsScreen, PrintTextWritesWholeCellsOnTheFortyColumnGrid) {
  FillBox(0, 0, 319, 15, 99);  // the cell's background must be overwritten with 0
  SetTextColour(8);
  SetTextCursor(2, 3);
  PrintText("A", false);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Bit 7 is the leftmost pixel. Rows and columns count from 1, so row 2, column 3 begins at x
      // = 16, y = 8.
      const bool set = Font8x8['A'][y] & (0x80 >> x);
      ASSERT_EQ(GetPixel(16 + x, 8 + y), set ? 8 : 0) << x << "," << y;
    }
  EXPECT_EQ(GetPixel(15, 8), 99);
  EXPECT_EQ(GetPixel(24, 8), 99);
  EXPECT_EQ(CursorRow, 2);
  EXPECT_EQ(CursorColumn, 4);
  PrintText("", true);
  EXPECT_EQ(CursorRow, 3);
  EXPECT_EQ(CursorColumn, 1);
}

TEST_F(GraphicsScreen, FortySpacesAndALineEndFillOneRow) {
  FillBox(0, 0, 319, 199, 50);
  SetTextCursor(1, 1);
  PrintText(std::string(40, ' '), true);
  // Row 2, not 3: filling column 40 and the line end together advance the cursor once.
  EXPECT_EQ(CursorRow, 2);
  EXPECT_EQ(CursorColumn, 1);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(GetPixel(x, 7), 0);
  EXPECT_EQ(GetPixel(0, 8), 50);
}

TEST_F(GraphicsScreen, TextPastTheBottomRowScrollsUp) {
  SetTextCursor(25, 1);
  SetTextColour(3);
  PrintText("X", true);  // scrolls: the X moves to row 24
  EXPECT_EQ(CursorRow, 25);
  bool found = false;
  for (int y = 184; y < 192; ++y)
    for (int x = 0; x < 8; ++x) found |= GetPixel(x, y) == 3;
  EXPECT_TRUE(found);
  for (int y = 192; y < 200; ++y) EXPECT_EQ(GetPixel(0, y), 0);
}

TEST(TextMode, CharactersGoIntoCellsInTheTextColour) {
  ResetShowState(kNoon);
  SetScreenMode(ScreenMode::Graphics);
  DacRegisters[7 * 3] = 0;
  SetScreenMode(ScreenMode::Text);
  EXPECT_EQ(DacRegisters[15 * 3], 63);  // the switch brings the standard colours back
  ClearScreen();
  SetTextColour(9);
  PrintText("Hi", true);
  SetTextColour(1);
  PrintText("x", false);
  // A cell is two bytes, character then colour, so a row of 80 takes 160 and the second row starts
  // there.
  EXPECT_EQ(TextScreen[0], 'H');
  EXPECT_EQ(TextScreen[1], 9);
  EXPECT_EQ(TextScreen[2], 'i');
  EXPECT_EQ(TextScreen[160], 'x');
  EXPECT_EQ(TextScreen[161], 1);
  EXPECT_EQ(TextScreen[4], ' ');
  EXPECT_EQ(CursorRow, 2);
  EXPECT_EQ(CursorColumn, 2);
}
