// Shared helpers for tests that run the emulated machine.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/machine_clock.h"
#include "platform/machine_observer.h"
#include "platform/program_exit.h"
#include "show/show_sequence.h"

constexpr long long kTestNoon = 12LL * 3600 * kUnitsPerSecond;

// Records what leaves the machine while it is installed.
class RecordingObserver : public MachineObserver {
 public:
  RecordingObserver() { SetMachineObserver(this); }
  ~RecordingObserver() override { SetMachineObserver(nullptr); }
  void OnRefresh(const Frame& frame) override {
    ++frames;
    if (onFrame) onFrame(frame);
  }
  void OnErrorReport(const std::string& message) override { errors.push_back(message); }

  int frames = 0;
  std::vector<std::string> errors;
  std::function<void(const Frame&)> onFrame;
};

// Runs f and returns the status it ended the program with, or -1 if it returned.
inline int ExitStatusOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e.status;
  }
  return -1;
}
