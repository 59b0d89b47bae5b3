// When each picture of an animated GIF or WebP starts. Browsers play a delay
// under 2/100 s as 1/10 s, so pictures are at least 20 ms apart (50 a
// second at most), and each starts within 10 ms of the refresh it shows, on
// the file's own grid of time (1/100 s in a GIF, 1 ms in a WebP). Starts
// are counted from the clip's start, never as a sum of rounded delays, so
// the rounding never adds up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class ClipTimeline {
 public:
  static constexpr int64_t kShortestMicros = 20000;   // the shortest delay
  static constexpr int64_t kToleranceMicros = 10000;  // how far a start may be from its refresh

  // `microsPerUnit`: the file's grid, 10000 for a GIF, 1000 for a WebP.
  explicit ClipTimeline(int64_t microsPerUnit) : unit_(microsPerUnit), shortest_(kShortestMicros / microsPerUnit) {}

  // A changed picture `micros` after the clip's start. True: it starts a
  // picture of its own. False: it is too close after the last one to start
  // its own but within reach of that one's start, so it shows there instead
  // (the one it replaces is never seen: it would last less than 20 ms).
  bool Add(int64_t micros);
  // The clip ends `micros` after its start, rounded to the grid: the last
  // pictures that would end up shorter than the shortest delay are dropped
  // (the one before lasts to the end instead). How many were dropped.
  int End(int64_t micros);

  struct Picture {
    int64_t start = 0;  // in units of the grid
    int64_t delay = 0;
  };
  // Pictures whose start and delay are settled, oldest first: those with two
  // newer ones (only the newest is ever replaced or dropped), and all after End.
  bool HasSettled() const { return starts_.size() >= (ended_ ? 1u : 3u); }
  Picture TakeSettled();
  // Pictures added and not yet taken.
  size_t Waiting() const { return starts_.size(); }

 private:
  int64_t unit_;
  int64_t shortest_;
  std::deque<int64_t> starts_;
  int64_t last_ = -1;  // the newest start, taken or not
  int64_t end_ = 0;
  bool ended_ = false;
};
