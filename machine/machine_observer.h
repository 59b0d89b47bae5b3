// What leaves the machine, and the one way in for whoever watches it: every
// presenter (window, terminal, recorder, trace, ...) implements this
// interface. The machine knows nothing of who watches.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine_time.h"
#include "machine/vga/video_memory.h"

// One finished frame, at the start of every vertical retrace. The pointers
// are the machine's own memory: valid only during OnRefresh.
struct Frame {
  int64_t number = 0;    // refreshes since the show started
  MachineTime time = 0;  // machine time of this refresh
  double seconds = 0;    // the same, in seconds
  ScreenMode mode = ScreenMode::Graphics;
  const uint8_t* pixels = nullptr;   // kScreenBytes palette indices (graphics)
  const uint8_t* dac = nullptr;      // 768 components 0..63 (graphics)
  const uint8_t* colours = nullptr;  // the same 768 at 8 bits, as a host screen shows them (graphics)
  const uint8_t* text = nullptr;     // kTextScreenBytes (text mode)
  // Presented in the same wait as refresh number - 1, with nothing run on
  // the machine in between: the picture is that refresh's.
  bool sameAsPrevious = false;
};

// A named part of the show begins. Frames are presented only inside waits,
// so firstFrame, the next one to be presented, is the first to show it.
struct SectionStart {
  std::string name;
  int64_t firstFrame = 0;
  MachineTime time = 0;
};

// The run-time's fatal error report, as it appears on the emulated screen.
struct ErrorReport {
  std::string message;  // "File not found"
  std::string file;     // the file it concerns, as the host names it; "" if none
  std::string text;     // the whole report line, address included
};

// What the viewer was told: each presenter may show it, the trace logs it.
struct ViewerEvent {
  enum Kind { Paused, Resumed, Seeked, KeysAsked, SpeedChanged, AtEnd } kind = Paused;
  int64_t frame = 0;     // the refresh on the screen (for Seeked: the one arrived at)
  int paceQuarters = 4;  // the playback speed now, in quarters of real time
};

// The program is ending.
struct ShowEnd {
  int status = 0;
  int64_t frames = 0;      // refreshes presented
  MachineTime time = 0;    // machine time at the end
  bool requested = false;  // stopped from outside (a key, a signal), not by the show
};

class MachineObserver {
 public:
  virtual ~MachineObserver() = default;
  virtual void OnRefresh(const Frame& frame) = 0;
  virtual void OnSection(const SectionStart& /*section*/) {}
  virtual void OnErrorReport(const ErrorReport& /*report*/) {}
  // Called in every wait of the machine, whether frames are being shown or
  // not: the moment to hand key presses to the keyboard buffer and stop
  // requests to the program.
  virtual void PollInput() {}
  // A pause, a resume, a seek's arrival, a request for the keys.
  virtual void OnViewerEvent(const ViewerEvent& /*event*/) {}
  // Someone can answer the error report's key wait through this observer.
  virtual bool Interactive() const { return false; }
  // The program is ending: flush, close, restore. Throws nothing; an
  // observer that failed says so on stderr and returns false.
  virtual bool Finish(const ShowEnd& /*end*/) { return true; }
};

void SetMachineObserver(MachineObserver* observer);  // nullptr: nobody watches
MachineObserver* CurrentMachineObserver();
// The observer's PollInput, if anyone watches.
void PollObserverInput();
