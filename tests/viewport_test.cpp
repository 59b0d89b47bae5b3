/*
 * Checks the arithmetic that turns windows, desktops and images into whole-pixel sizes and
 * factors. Tables pair inputs with expected results, and a sweep over many window sizes checks
 * what must hold however the rounding falls. In the window table DisplayAspect's result feeds
 * FitPicture; the other tests call one function directly.
 */
#include "present/common/viewport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>

// Stands outside the unnamed namespace so that googletest finds it by argument-dependent lookup
// when it prints a PictureRect.
static std::ostream& operator<<(std::ostream& out, const PictureRect& r) {
  return out << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << "}";
}

namespace {

struct WindowCase {
  const char* name;
  int windowWidth;
  int windowHeight;
  ScreenMode mode;
  bool squarePixels;
  PictureRect expected;
};

// The tighter side sets the scale, and half the spare pixels, rounded down, go before the picture:
// 300x1000 gives height 300 * 3 / 4 = 225 and y = 775 / 2 = 387.
const WindowCase kWindowCases[] = {
    {"exact 4x", 1280, 960, ScreenMode::Graphics, false, {0, 0, 1280, 960}},
    {"wide desktop gets side bars", 1920, 1080, ScreenMode::Graphics, false, {240, 0, 1440, 1080}},
    {"wide window", 1000, 600, ScreenMode::Graphics, false, {100, 0, 800, 600}},
    {"square window gets top and bottom bars", 800, 800, ScreenMode::Graphics, false, {0, 100, 800, 600}},
    {"odd spare column goes right", 641, 480, ScreenMode::Graphics, false, {0, 0, 640, 480}},
    {"tall narrow window", 300, 1000, ScreenMode::Graphics, false, {0, 387, 300, 225}},
    {"one pixel window", 1, 1, ScreenMode::Graphics, false, {0, 0, 1, 1}},
    {"empty window", 0, 0, ScreenMode::Graphics, false, {0, 0, 0, 0}},
    {"text mode fills the same 4:3 frame", 1000, 600, ScreenMode::Text, false, {100, 0, 800, 600}},
    {"square graphics pixels are 8:5", 1280, 960, ScreenMode::Graphics, true, {0, 80, 1280, 800}},
    {"square text pixels are 9:5", 1000, 600, ScreenMode::Text, true, {0, 22, 1000, 556}},
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class WindowViewport : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowViewport, PictureRectangle) {
  const WindowCase& c = GetParam();
  EXPECT_EQ(FitPicture(c.windowWidth, c.windowHeight, DisplayAspect(c.mode, c.squarePixels)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowViewport, testing::ValuesIn(kWindowCases),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                           // googletest takes only letters, digits and underscores here, so "exact
                           // 4x" becomes exact_4x.
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(WindowViewport, PictureKeepsItsShapeAtEverySize) {
  // However the window is dragged, the picture is 4:3 to within a pixel and
  // lies inside the window.
  for (int w = 1; w <= 700; w += 7) {
    for (int h = 1; h <= 700; h += 11) {
      const PictureRect r = FitPicture(w, h, {4, 3});
      ASSERT_GE(r.x, 0);
      ASSERT_GE(r.y, 0);
      ASSERT_LE(r.x + r.width, w);
      ASSERT_LE(r.y + r.height, h);
      ASSERT_TRUE(r.width == w || r.height == h) << w << "x" << h;
      // One pixel of height shifts this difference by 4 and one of width by 3, so the bound allows
      // a single pixel of rounding.
      ASSERT_LE(std::abs(r.width * 3 - r.height * 4), 4) << w << "x" << h;
    }
  }
}

TEST(DefaultWindow, LargestMultipleOf320x240ThatFits) {
  struct Case {
    int desktopWidth, desktopHeight;
    WindowSize expected;
  };
  // The smaller whole quotient is the factor: 1366x768 gives 4 and 3, hence 960x720. The last
  // row's quotient is 0, yet one multiple is still expected.
  const Case cases[] = {
      {1920, 1080, {1280, 960}}, {1280, 1024, {1280, 960}},  {1366, 768, {960, 720}},
      {800, 600, {640, 480}},    {3840, 2160, {2560, 1920}}, {320, 200, {320, 240}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultWindowSize(c.desktopWidth, c.desktopHeight), c.expected)
        << c.desktopWidth << "x" << c.desktopHeight;
}

TEST(SharpScaling, WholeFactorsCoverThePictureWithinTheCap) {
  struct Case {
    int imageWidth, imageHeight;
    PictureRect picture;
    int maxSide;
    UpscaleFactors expected;
  };
  // Factors round up to cover the picture: 1440 / 320 = 4.5 gives 5. The cap comes first, so 2048
  // / 320 allows 6 where 3000 would need 10, but a factor stays at least 1.
  const Case cases[] = {
      {320, 200, {0, 0, 1280, 960}, 8192, {4, 5}},  {320, 200, {240, 0, 1440, 1080}, 8192, {5, 6}},
      {720, 400, {100, 0, 800, 600}, 8192, {2, 2}}, {320, 200, {0, 0, 3000, 2250}, 2048, {6, 10}},
      {320, 200, {0, 0, 100, 75}, 8192, {1, 1}},    {320, 200, {0, 0, 1280, 960}, 100, {1, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SharpUpscale(c.imageWidth, c.imageHeight, c.picture, c.maxSide), c.expected)
        << c.picture << " cap " << c.maxSide;
}

}  // namespace
