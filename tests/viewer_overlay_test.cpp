// The viewer's overlay: when it shows, and what it says.
#include <gtest/gtest.h>

#include "present/viewer_overlay.h"

namespace {
using namespace std::chrono_literals;

TEST(ViewerOverlay, WhilePausedAndForTwoSecondsAfterASeek) {
  ViewerOverlay overlay(7256);
  const auto t0 = ViewerOverlay::Clock::time_point{} + 1000s;
  overlay.OnSection({"opening", 0, 0});
  overlay.OnSection({"logo", 492, 0});
  overlay.OnSection({"opening", 0, 0});  // again, after a seek back
  EXPECT_TRUE(overlay.Lines(100, t0).empty()) << "nothing over a show that plays on";

  overlay.OnViewerEvent({ViewerEvent::Paused, 600}, t0);
  const auto paused = overlay.Lines(600, t0 + 60s);
  ASSERT_EQ(paused.size(), 1u);
  // 600 refreshes: 8.56 s of the show's 103.53.
  EXPECT_NE(paused[0].find("paused  logo  00:08.56 / 01:43.52  frame 600"), std::string::npos) << paused[0];
  EXPECT_NE(paused[0].find("Space pause"), std::string::npos);

  overlay.OnViewerEvent({ViewerEvent::Resumed, 600}, t0 + 61s);
  EXPECT_TRUE(overlay.Lines(601, t0 + 61s).empty());

  overlay.OnViewerEvent({ViewerEvent::Seeked, 300}, t0 + 70s);
  const auto sought = overlay.Lines(310, t0 + 71s);
  ASSERT_EQ(sought.size(), 1u);
  EXPECT_EQ(sought[0].find("paused"), std::string::npos);
  EXPECT_NE(sought[0].find("opening  00:04.42"), std::string::npos) << sought[0];
  EXPECT_TRUE(overlay.Showing(t0 + 71s));
  EXPECT_TRUE(overlay.Lines(450, t0 + 72s + 1ms).empty()) << "gone 2 s after the seek";
  EXPECT_FALSE(overlay.Showing(t0 + 72s + 1ms));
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
  overlay.OnViewerEvent({ViewerEvent::KeysAsked, 0}, t0 + 20s);
  overlay.OnViewerEvent({ViewerEvent::KeysAsked, 0}, t0 + 21s);
  EXPECT_TRUE(overlay.Lines(5, t0 + 22s).empty()) << "asked again: away";
}

}  // namespace
