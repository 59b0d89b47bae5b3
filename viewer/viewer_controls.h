// The viewer's controls: pause, step and seek, the same from every presenter.
//
// A real PC could never go back, but this machine is deterministic and runs
// the whole show in a fraction of a second: any refresh is shown again by
// powering the machine on and running it silently, unpaced, up to that
// refresh. Going forward just runs silently ahead.
//
// Presenters turn a key into the PC's key press and look it up in the one
// key table below; a command goes into a small queue (like the keyboard
// buffer) that the machine serves after every refresh it presents.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ViewerCommand {
  PauseResume,
  StepForward,  // while paused: the next refresh
  StepBack,     // while paused: the previous refresh
  SkipForward,  // 5 s on
  SkipBack,     // 5 s back
  NextSection,
  PreviousSection,
  Restart,
  ShowKeys,
  Slower,  // the playback speed a step down: 2x, 1x, 1/2x, 1/4x
  Faster,
  // With a value, from presenters that offer more than keys (a seek bar):
  SeekToFrame,  // that refresh, as the unbroken show presents it
  SetSpeed,     // that speed, in quarters of real time
};

// One row of the key table. Rows without a command are handled by the
// presenters themselves (ending the show, fullscreen, screenshots) and are
// listed so the help shows every key.
struct ViewerKey {
  // As the BIOS reports them: a character, or NUL + scan code; at most two,
  // an empty one stands for none.
  std::array<std::string_view, 2> pcKeys;
  std::optional<ViewerCommand> command;
  const char* keys;    // how the keys are written for a person
  const char* action;  // what they do
};
std::span<const ViewerKey> ViewerKeys();
std::optional<ViewerCommand> ViewerCommandForKey(const std::string& pcKey);
// The table as lines of text, each starting with `indent`.
std::string ViewerKeysText(const std::string& indent);

// A key press typed at a presenter: a viewer command when the table has
// one, and a key in the keyboard buffer either way (the show's own polls
// and the error report's key wait read it there).
void TypeKey(const std::string& pcKey);

// Safe from any thread: presenters take keys on threads of their own.
void PushViewerCommand(ViewerCommand command, int64_t value = 0);
struct ViewerRequest {
  ViewerCommand command;
  int64_t value = 0;
};
std::optional<ViewerRequest> TakeViewerCommand();
void DiscardViewerCommands();

// Thrown out of a wait when the viewer asks for an earlier refresh: the
// program powers the machine on again and runs silently up to `frame`.
struct SeekRequest {
  int64_t frame = 0;
};

// The start of a section, at the next refresh to be presented. The seek
// engine learns the sections as the show reaches them.
void MarkSectionStart(int64_t firstFrame);
// The earliest refresh the viewer may go back to (the start of a clip).
void SetFirstViewerFrame(int64_t frame);
int64_t FirstViewerFrame();
// Served by the clock after it presented `frame` (InstallViewerControls
// hooks it there): takes the queued commands, and while paused holds the
// show here, polling for input.
void ServeViewerControls(int64_t frame);
void InstallViewerControls();
bool ViewerPaused();
// After the show's end, with its last refresh on the screen: the viewer is
// told, and the controls answer until one goes back (Home, a seek, Left,
// Page Up). Returns the refresh to play on from.
int64_t HoldAtEnd(int64_t lastFrame);
// The playback speeds, in quarters of real time (PaceQuarters): < and > step
// through them, and a presenter with a choice asks for one with SetSpeed.
constexpr int kViewerSpeeds[] = {1, 2, 4, 8};
// "1/4x", "1/2x", "1x", "2x".
std::string SpeedName(int quarters);
// Forgets the pause, the speed, the sections and the queue, and installs
// the controls: a fresh program.
void ResetViewerControls();
