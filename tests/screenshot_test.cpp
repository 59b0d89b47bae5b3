// Screenshots: a clean size whatever the window's, and pixels kept sharp.
#include <gtest/gtest.h>

#include "present/window/screenshot.h"

namespace {

TEST(Screenshot, TheLargestWholeScaleThatFitsTheWindow) {
  const struct {
    int width, height;
    bool square;
    int scale;
  } cases[] = {
      {1280, 1024, false, 4}, {1000, 500, false, 2}, {1000, 600, false, 2}, {1920, 1080, false, 4},
      {300, 200, false, 1},   {1920, 1080, true, 5}, {640, 400, true, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShotScale(c.width, c.height, c.square), c.scale)
        << c.width << "x" << c.height << (c.square ? " square" : "");
}

TEST(Screenshot, SharpPixelsAtFourThree) {
  FrameCopy frame;
  frame.mode = ScreenMode::Graphics;
  // Colour 1 white; a white pixel at (1, 0), and row 1 all white.
  frame.colours[3] = frame.colours[4] = frame.colours[5] = 255;
  frame.pixels[1] = 1;
  for (int x = 0; x < kScreenWidth; ++x) frame.pixels[kScreenWidth + x] = 1;
  const RgbImage shot = SharpPicture(frame, 5, false);
  ASSERT_EQ(shot.width, 1600);
  ASSERT_EQ(shot.height, 1200);
  auto at = [&](int x, int y) { return shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3]; };
  // Five columns a pixel, whole: no column is mixed.
  EXPECT_EQ(at(4, 0), 0);
  EXPECT_EQ(at(5, 0), 255);
  EXPECT_EQ(at(9, 0), 255);
  EXPECT_EQ(at(10, 0), 0);
  // Six lines a row at scale 5 (1.2 x 5): rows 0 and 1 meet on a line boundary.
  EXPECT_EQ(at(100, 5), 0);
  EXPECT_EQ(at(100, 6), 255);
  EXPECT_EQ(at(100, 11), 255);
  EXPECT_EQ(at(100, 12), 0);
  // At scale 1 a row is 1.2 lines: the line shared by rows 0 and 1 mixes them.
  const RgbImage small = SharpPicture(frame, 1, false);
  ASSERT_EQ(small.height, 240);
  EXPECT_EQ(small.rgb[(1 * 320 + 100) * 3], 204);  // 0.8 of row 1, 0.2 of row 0
  // Square pixels: whole blocks both ways.
  const RgbImage square = SharpPicture(frame, 3, true);
  ASSERT_EQ(square.height, 600);
  EXPECT_EQ(square.rgb[(2 * 960 + 100) * 3], 0);
  EXPECT_EQ(square.rgb[(3 * 960 + 100) * 3], 255);
}

}  // namespace
