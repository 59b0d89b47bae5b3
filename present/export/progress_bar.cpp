/*
 * Formats a render's progress as text and decides when it goes to stderr. Update takes running
 * totals, not increments, and holds lines back by elapsed time on a terminal or by tenths reached
 * elsewhere. Done bypasses both limits and ends the line, so it belongs after the last Update.
 */
#include "present/export/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
}  // namespace

std::string ProgressLine(const std::string& label, const RenderProgress& progress) {
  const int64_t frames = progress.frames, expectedFrames = progress.expectedFrames;
  const bool done = progress.done;
  int percent = 100;
  if (!done) {
    // Keeps the division valid when no frames were expected.
    const int64_t expected = std::max<int64_t>(expectedFrames, 1);
    percent = static_cast<int>(std::min<int64_t>(99, frames * 100 / expected));
  }
  // Rounded down: 4500 of 10000 frames is 45 percent, and 45 * 30 / 100 fills 13 of the 30 places.
  const int filled = percent * kBarWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '-');
  char count[48];
  if (done) {
    std::snprintf(count, sizeof count, "%lld frames", static_cast<long long>(frames));
  } else {
    std::snprintf(count, sizeof count, "%lld/%lld frames", static_cast<long long>(frames),
                  static_cast<long long>(expectedFrames));
  }
  char speed[32] = "";
  if (progress.wallSeconds > 0) {
    std::snprintf(speed, sizeof speed, "  %.1fx real time", progress.machineSeconds / progress.wallSeconds);
  }
  char percentText[8];
  std::snprintf(percentText, sizeof percentText, "%3d%%", percent);
  return label + " [" + bar + "] " + percentText + "  " + count + speed;
}

ProgressBar::ProgressBar(std::string label, int64_t expectedFrames, bool terminal)
    : label_(std::move(label)), expectedFrames_(expectedFrames), terminal_(terminal) {}

double ProgressBar::WallSeconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

void ProgressBar::Update(int64_t frames, double machineSeconds) {
  if (terminal_) {
    const auto now = Clock::now();
    // The first update has no earlier drawing to be measured against, so drawn_ lets it through at
    // once.
    if (drawn_ && now - lastDrawn_ < kRedrawInterval) return;
    lastDrawn_ = now;
    drawn_ = true;
    // Clear to the end of the line: the new line may be shorter.
    std::fprintf(stderr, "\r%s\x1b[K",
                 ProgressLine(label_, {frames, expectedFrames_, false, machineSeconds, WallSeconds()}).c_str());
    std::fflush(stderr);
    return;
  }
  // 2500 of 10000 frames gives 2. The cap at 9 stops a render that overruns its expected length
  // from adding more lines, and a jump over several tenths prints just one.
  const int tenth = static_cast<int>(std::min<int64_t>(9, frames * 10 / std::max<int64_t>(expectedFrames_, 1)));
  if (tenth <= lastTenth_) return;
  lastTenth_ = tenth;
  std::fprintf(stderr, "%s\n",
               ProgressLine(label_, {frames, expectedFrames_, false, machineSeconds, WallSeconds()}).c_str());
}

// With complete false the line is formatted as still running, so even a render past its expected
// count shows at most 99 percent.
void ProgressBar::Done(int64_t frames, double machineSeconds, bool complete) {
  const std::string line = ProgressLine(label_, {frames, expectedFrames_, complete, machineSeconds, WallSeconds()});
  if (terminal_) {
    std::fprintf(stderr, "\r%s\x1b[K\n", line.c_str());
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}
