/*
 * Put overwrites one shared copy under the mutex, and Take swaps it out, so the pixels are copied
 * only once.
 */
#include "present/common/frame_handoff.h"

void FrameHandOff::Put(const Frame& frame) {
  {
    std::lock_guard lock(mutex_);
    latest_->Take(frame);
    fresh_ = true;
  }
  ready_.notify_one();
}

void FrameHandOff::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  ready_.notify_one();
}

FrameHandOff::Taken FrameHandOff::Take(std::unique_ptr<FrameCopy>* into, Clock::time_point notBefore,
                                       Clock::duration patience) {
  std::unique_lock lock(mutex_);
  // A Put during this sleep notifies too, but the predicate ignores it.
  ready_.wait_until(lock, notBefore, [this] { return quit_; });
  if (!quit_ && !fresh_ && patience > Clock::duration::zero())
    ready_.wait_for(lock, patience, [this] { return quit_ || fresh_; });
  if (quit_) return Taken::Quit;
  if (!fresh_) return Taken::Nothing;
  // The caller's old copy becomes the next Put's target, so *into must not be null.
  std::swap(*into, latest_);
  fresh_ = false;
  return Taken::Frame;
}
