#include "present/export/clip_timeline.h"

#include <algorithm>

bool ClipTimeline::Add(int64_t micros) {
  if (last_ < 0) {
    starts_.push_back(last_ = 0);
    return true;
  }
  // The earliest start on the grid that is not more than 10 ms early, and
  // not sooner than the shortest delay after the last.
  const int64_t earliest = std::max<int64_t>(0, (micros - kToleranceMicros + unit_ - 1) / unit_);
  const int64_t start = std::max(earliest, last_ + shortest_);
  if (start * unit_ - micros <= kToleranceMicros) {
    starts_.push_back(last_ = start);
    return true;
  }
  // Only the shortest delay held it back, so the last start lies less than
  // 10 ms from this refresh: it shows there.
  return false;
}

int ClipTimeline::End(int64_t micros) {
  end_ = (micros + unit_ / 2) / unit_;
  ended_ = true;
  int dropped = 0;
  while (starts_.size() >= 2 && end_ - starts_.back() < shortest_) {
    starts_.pop_back();
    ++dropped;
  }
  return dropped;
}

ClipTimeline::Picture ClipTimeline::TakeSettled() {
  Picture p;
  p.start = starts_.front();
  starts_.pop_front();
  const int64_t next = starts_.empty() ? end_ : starts_.front();
  p.delay = std::max<int64_t>(1, next - p.start);
  return p;
}
