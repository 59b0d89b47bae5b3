// One line on stderr that tells how far a long render has got.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// How far a render has got.
struct RenderProgress {
  int64_t frames = 0;          // made so far
  int64_t expectedFrames = 1;  // how many the whole render was expected to make
  bool done = false;
  double machineSeconds = 0;  // the machine time the frames span
  double wallSeconds = 0;     // the time it took; 0: too soon to tell a speed
};
// "recording show.mkv [#########-----------]  45%  4500/10000 frames  31.2x"
// The percentage stays below 100 until the render is done, however long the
// show turns out to be; speed is machine time over wall time.
std::string ProgressLine(const std::string& label, const RenderProgress& progress);

class ProgressBar {
 public:
  // On a terminal the line is redrawn in place a few times a second; into a
  // log it is written once per tenth of the way, so the log stays readable.
  ProgressBar(std::string label, int64_t expectedFrames, bool terminal);
  void Update(int64_t frames, double machineSeconds);
  // The last line; an incomplete render keeps the percentage it reached.
  void Done(int64_t frames, double machineSeconds, bool complete);

 private:
  using Clock = std::chrono::steady_clock;
  double WallSeconds() const;

  std::string label_;
  int64_t expectedFrames_ = 1;
  bool terminal_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
  int lastTenth_ = 0;
  bool drawn_ = false;
};
