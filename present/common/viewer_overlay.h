// What a presenter draws over the picture for the viewer, and only there:
// never in the emulated screen, the exports or the trace. While paused and
// for 2 s after a seek or a change of speed, a status line (section, time
// of the show's total, frame number, the speed when not 1x, keys); after ?
// or F1, the keys for a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine_observer.h"
#include "present/common/pixel_rows.h"
#include "present/common/viewport.h"

class ViewerOverlay {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kAfterSeek = std::chrono::seconds(2);
  static constexpr auto kKeysShown = std::chrono::seconds(8);

  explicit ViewerOverlay(int64_t showFrames) : showFrames_(showFrames) {}

  // From the machine's thread.
  void OnSection(const SectionStart& section);
  void OnViewerEvent(const ViewerEvent& event, Clock::time_point now);

  // From any thread: the lines to draw over frame `frame` now, top first
  // (the keys, then the status line); none when nothing is to be shown.
  // The status line is shortened (the keys it names go first) to fit
  // `columns` characters where it can.
  std::vector<std::string> Lines(int64_t frame, Clock::time_point now, size_t columns = SIZE_MAX) const;
  // Whether the lines may change without a new frame (a deadline passes).
  bool Showing(Clock::time_point now) const;

 private:
  std::string StatusLine(int64_t frame, size_t columns) const;

  const int64_t showFrames_;
  mutable std::mutex mutex_;
  std::vector<std::pair<int64_t, std::string>> sections_;  // first frame, name; sorted
  bool paused_ = false;
  int paceQuarters_ = 4;
  Clock::time_point statusUntil_{};
  Clock::time_point keysUntil_{};
};

// The lines as every presenter with pixels draws them: our text font, 8x16
// a character, light on a dark band that lets the picture show through.
// Pixels are 0xAARRGGBB, `width` a row.
struct OverlayPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
OverlayPicture DrawOverlayLines(const std::vector<std::string>& lines);

// Where that picture goes: along the bottom of the picture from its left,
// as large as fits in whole steps, cut at the picture's right edge. Of the
// overlay, `width / scale` columns are shown.
struct OverlayPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int scale = 1;
};
OverlayPlace PlaceOverlay(const PictureRect& picture, int overlayWidth, int overlayHeight);

// The overlay blended over a picture of 0xAARRGGBB pixels where
// PlaceOverlay puts it.
void BlendOverlay(const OverlayPicture& overlay, const OverlayPlace& place, const PixelRows& picture);

// "mm:ss.hh" of a machine time in units.
std::string ShowClock(int64_t units);
