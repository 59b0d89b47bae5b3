// The viewer's overlay: when it shows, and what it says.
#include <gtest/gtest.h>

#include "present/common/viewer_overlay.h"

namespace {
using namespace std::chrono_literals;

// The overlay is handed its time as an argument, so these tests pass invented moments and never
// wait. A pause has no time limit, while a seek's line lasts two seconds.
TEST(ViewerOverlay, WhilePausedAndForTwoSecondsAfterASeek) {
  ViewerOverlay overlay(7256);
  const auto t0 = ViewerOverlay::Clock::time_point{} + 1000s;
  overlay.OnSection({"opening", 0, 0});
  overlay.OnSection({"logo", 492, 0});
  // The section is found by frame number, not by the latest report: frame 600 is past 492 and so
  // reads "logo", although "opening" was reported last.
  overlay.OnSection({"opening", 0, 0});  // again, after a seek back
  EXPECT_TRUE(overlay.Lines(100, t0).empty()) << "nothing over a show that plays on";

  overlay.OnViewerEvent({ViewerEvent::Paused, 600}, t0);
  const auto paused = overlay.Lines(600, t0 + 60s);
  // Times are cut to hundredths, not rounded: 7256 refreshes at about 70.086 a second are just
  // under 103.53 s and read 01:43.52.
  ASSERT_EQ(paused.size(), 1u);
  // 600 refreshes: 8.56 s of the show's 103.53.
  EXPECT_NE(paused[0].find("paused  logo  00:08.56 / 01:43.52  frame 600"), std::string::npos) << paused[0];
  EXPECT_NE(paused[0].find("Space pause"), std::string::npos);

  overlay.OnViewerEvent({ViewerEvent::Resumed, 600}, t0 + 61s);
  EXPECT_TRUE(overlay.Lines(601, t0 + 61s).empty());

  overlay.OnViewerEvent({ViewerEvent::Seeked, 300}, t0 + 70s);
  // The position comes from the frame passed here, not from the seek's target: 310 gives 4.42 s,
  // where 300 would give 4.28.
  const auto sought = overlay.Lines(310, t0 + 71s);
  ASSERT_EQ(sought.size(), 1u);
  EXPECT_EQ(sought[0].find("paused"), std::string::npos);
  EXPECT_NE(sought[0].find("opening  00:04.42"), std::string::npos) << sought[0];
  EXPECT_TRUE(overlay.Showing(t0 + 71s));
  EXPECT_TRUE(overlay.Lines(450, t0 + 72s + 1ms).empty()) << "gone 2 s after the seek";
  EXPECT_FALSE(overlay.Showing(t0 + 72s + 1ms));
}

TEST(ViewerOverlay, ASpeedOtherThanRealTimeIsInTheStatusLineWhichShowsForTwoSecondsOnAChange) {
  ViewerOverlay overlay(7256);
  const auto t0 = ViewerOverlay::Clock::time_point{} + 1000s;
  // Speeds are in quarters of real time, so 8 is 2x. The spaces are part of the check: at 4 the
  // key hints follow the frame number directly, which shows that no speed is printed.
  const struct {
    int quarters;
    const char* said;  // after the frame number; "" for none
  } cases[] = {{2, "  1/2x   Space"}, {1, "  1/4x   Space"}, {8, "  2x   Space"}, {4, "   Space"}};
  auto t = t0;
  for (const auto& c : cases) {
    overlay.OnViewerEvent({ViewerEvent::SpeedChanged, 50, c.quarters}, t);
    const auto lines = overlay.Lines(50, t + 1s);
    ASSERT_EQ(lines.size(), 1u) << c.quarters;
    EXPECT_NE(lines[0].find(std::string("frame 50") + c.said), std::string::npos) << lines[0];
    EXPECT_TRUE(overlay.Lines(50, t + 2s + 1ms).empty()) << c.quarters;
    // Ten seconds on, the previous line has expired, so each case shows its own change.
    t += 10s;
  }
  overlay.OnViewerEvent({ViewerEvent::SpeedChanged, 50, 2}, t);
  // By t + 60s the speed change's two seconds are long over; the pause alone keeps the line up.
  overlay.OnViewerEvent({ViewerEvent::Paused, 50, 2}, t + 5s);
  EXPECT_NE(overlay.Lines(50, t + 60s)[0].find("frame 50  1/2x"), std::string::npos) << "and while paused";
}

TEST(ViewerOverlay, TheStatusLineShortensToFitWithoutCuttingAWord) {
  ViewerOverlay overlay(7256);
  const auto t0 = ViewerOverlay::Clock::time_point{} + 1000s;
  overlay.OnSection({"end-credits", 4919, 0});
  overlay.OnViewerEvent({ViewerEvent::Paused, 7000}, t0);
  // Hints go first, then the total time. The full status with all but the section hint takes 86
  // columns, with "? keys" alone 63, with no hints 54, and without the total 43.
  const struct {
    size_t columns;
    const char* ends;  // what the line ends with
  } cases[] = {
      {200, "PgUp PgDn section  ? keys "},
      {90, "frame 7000   Space pause  , . step  ? keys "},
      {80, "frame 7000   ? keys "},  // a terminal of 80 columns, or 80 of pixels' worth
      {60, "01:43.52  frame 7000 "},
      {45, "paused  end-credits  01:39.87  frame 7000 "},
      {10, "paused  end-credits  01:39.87  frame 7000 "},  // too narrow for any: the shortest, cut by the presenter
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = overlay.Lines(7000, t0 + 1s, c.columns);
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_TRUE(line.ends_with(c.ends)) << c.columns << ": " << line;
    // At 10 columns the shortest form, 43 characters, is returned whole, so its length is not
    // checked.
    if (c.columns >= 45) {
      EXPECT_LE(line.size(), c.columns) << line;
    }
    EXPECT_TRUE(line.starts_with(" paused  end-credits  01:39.87")) << line;
  }
}

TEST(ViewerOverlay, TheKeysOnAskingUntilAskedAgainOrAWhile) {
  ViewerOverlay overlay(7256);
  const auto t0 = ViewerOverlay::Clock::time_point{} + 1000s;
  overlay.OnViewerEvent({ViewerEvent::KeysAsked, 0}, t0);
  const auto lines = overlay.Lines(5, t0 + 1s);
  ASSERT_GT(lines.size(), 8u);
  EXPECT_NE(lines.front().find("Space"), std::string::npos);
  EXPECT_NE(lines.back().find("frame 5"), std::string::npos) << "the status line under them";
  EXPECT_TRUE(overlay.Lines(5, t0 + ViewerOverlay::kKeysShown + 1s).empty());
  // The first showing must have run out by now, so kKeysShown has to stay under 20 s. Otherwise
  // this request would hide the keys and the next would bring them back.
  overlay.OnViewerEvent({ViewerEvent::KeysAsked, 0}, t0 + 20s);
  overlay.OnViewerEvent({ViewerEvent::KeysAsked, 0}, t0 + 21s);
  EXPECT_TRUE(overlay.Lines(5, t0 + 22s).empty()) << "asked again: away";
}

TEST(ViewerOverlay, DrawnInTheTextFontAlongThePicturesBottomInWholeSteps) {
  const OverlayPicture lines = DrawOverlayLines({" paused", " ab"});
  // Character cells are 8 by 16 pixels, and the longest line, 7 characters, sets the width for
  // both.
  ASSERT_EQ(lines.width, 7 * 8);
  ASSERT_EQ(lines.height, 2 * 16);
  int lit = 0;
  for (int y = 0; y < lines.height; ++y)
    for (int x = 0; x < lines.width; ++x) {
      const uint32_t pixel = lines.pixels[static_cast<size_t>(y) * lines.width + x];
      EXPECT_TRUE(pixel == 0xC0000000u || pixel == 0xFFEEEEEEu) << x << "," << y;
      if (pixel == 0xFFEEEEEEu) {
        ++lit;
        EXPECT_GE(x, 8) << "the leading space is blank";
        EXPECT_FALSE(y >= 16 && x >= 3 * 8) << "the shorter line is blank after its end";
      }
    }
  // Without this, a picture of background alone would pass the loop above.
  EXPECT_GT(lit, 50);

  struct Case {
    PictureRect picture;
    int width, height;
    OverlayPlace place;
  };
  // The scale is a whole number, at least 1, limited by width and height alike. In the third case
  // 3200 / 880 would allow 3, but the height holds it to 2; the bottom edge is 40 + 800, so y is
  // 840 - 64 = 776.
  const Case cases[] = {
      {{0, 0, 1280, 960}, 880, 16, {0, 944, 880, 16, 1}},
      {{0, 0, 2560, 1920}, 880, 16, {0, 1888, 1760, 32, 2}},     // the height allows 4
      {{160, 40, 3200, 800}, 880, 32, {160, 776, 1760, 64, 2}},  // the height allows only 2
      {{10, 20, 640, 480}, 880, 16, {10, 484, 640, 16, 1}},      // cut at the picture's right edge
  };
  for (const Case& c : cases) {
    const OverlayPlace p = PlaceOverlay(c.picture, c.width, c.height);
    // Compared as lists, so a failure prints all five numbers together.
    EXPECT_EQ(std::vector<int>({p.x, p.y, p.width, p.height, p.scale}),
              std::vector<int>({c.place.x, c.place.y, c.place.width, c.place.height, c.place.scale}))
        << c.picture.width << "x" << c.picture.height;
  }
}

}  // namespace
