// The newest finished frame, handed from the machine's thread to a
// presenter's drawing thread. The machine never waits for the drawing: a
// frame not yet taken is replaced by the next one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "present/common/frame_copy.h"

class FrameHandOff {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Taken { Frame, Nothing, Quit };

  // The machine's thread.
  void Put(const Frame& frame);
  // Ends the drawing thread's wait for good.
  void Quit();

  // The drawing thread: sleeps until notBefore (only Quit wakes it sooner),
  // then, unless a frame is waiting, up to `patience` longer for one. A
  // frame taken is swapped into *into, whose old copy is reused.
  Taken Take(std::unique_ptr<FrameCopy>* into, Clock::time_point notBefore, Clock::duration patience);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::unique_ptr<FrameCopy> latest_ = std::make_unique<FrameCopy>();
  bool fresh_ = false;
  bool quit_ = false;
};
