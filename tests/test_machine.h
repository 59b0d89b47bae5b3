// Shared helpers for tests that run the emulated machine.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "machine/clock/machine_clock.h"
#include "machine/machine_observer.h"
#include "machine/program_exit.h"
#include "show/show_sequence.h"

// Records what leaves the machine while it is installed.
class RecordingObserver : public MachineObserver {
 public:
  RecordingObserver() { SetMachineObserver(this); }
  ~RecordingObserver() override { SetMachineObserver(nullptr); }
  void OnRefresh(const Frame& frame) override {
    ++frames;
    if (onFrame) onFrame(frame);
  }
  void OnSection(const SectionStart& section) override { sections.push_back(section); }
  void PollInput() override { ++polls; }
  void OnErrorReport(const ErrorReport& report) override {
    errors.push_back(report.text);
    reports.push_back(report);
  }

  int frames = 0;
  int polls = 0;
  std::vector<SectionStart> sections;
  std::vector<std::string> errors;  // the report lines
  std::vector<ErrorReport> reports;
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
