// What the window and the terminal presenter share: a person watches them
// and can answer the error report, they draw on a thread of their own that
// takes the newest frame through a hand-off, and they show the viewer's
// overlay over it.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "machine/machine_observer.h"
#include "present/common/frame_handoff.h"
#include "present/common/viewer_overlay.h"

class DrawingThreadPresenter : public MachineObserver {
 public:
  explicit DrawingThreadPresenter(int64_t showFrames) : overlay_(showFrames) {}

  void OnRefresh(const Frame& frame) override { frames_.Put(frame); }
  void OnSection(const SectionStart& section) override { overlay_.OnSection(section); }
  void OnViewerEvent(const ViewerEvent& event) override {
    overlay_.OnViewerEvent(event, std::chrono::steady_clock::now());
  }
  bool Interactive() const override { return true; }
  bool Finish(const ShowEnd& /*end*/) override {
    Close();
    return true;
  }

 protected:
  // Everything the presenter holds let go, the drawing thread first; also
  // from the presenter's destructor, so more than once.
  virtual void Close() = 0;
  // The drawing thread told to end its wait for frames for good; false when
  // it is not running (never started, or already ended), and nothing is to
  // be joined.
  bool QuitDrawing() {
    if (!thread_.joinable()) return false;
    frames_.Quit();
    return true;
  }

  std::thread thread_;  // the drawing thread
  FrameHandOff frames_;
  ViewerOverlay overlay_;
};
