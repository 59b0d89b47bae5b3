// What leaves the machine: one finished frame at the start of every vertical
// retrace, and the text of an error report. The machine knows nothing of who
// watches; presenters implement this interface.
#pragma once

#include <cstdint>
#include <string>

#include "platform/video_memory.h"

struct Frame {
  int64_t number = 0;     // refreshes since the show started
  double seconds = 0;     // machine time of this refresh
  ScreenMode mode = ScreenMode::Graphics;
  const uint8_t* pixels = nullptr;  // kScreenBytes palette indices (graphics)
  const uint8_t* dac = nullptr;     // 768 components 0..63 (graphics)
  const uint8_t* text = nullptr;    // kTextScreenBytes (text mode)
};

class MachineObserver {
 public:
  virtual ~MachineObserver() = default;
  virtual void OnRefresh(const Frame& frame) = 0;
  virtual void OnErrorReport(const std::string& /*message*/) {}
};

void SetMachineObserver(MachineObserver* observer);  // nullptr: nobody watches
MachineObserver* CurrentMachineObserver();
