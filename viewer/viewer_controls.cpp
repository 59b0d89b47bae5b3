/*
 * Lets a viewer pause, step, seek and change speed while the show runs. Presenters put commands
 * into a locked queue; ServeViewerControls takes them out after a refresh and Apply carries them
 * out. Going forward asks for a silent run through RunSilentlyTo, while going back throws
 * SeekRequest out of the serving call, so a caller has to catch it and start the machine again.
 * HoldAtEnd serves the same commands once the show is over and catches that exception itself. The
 * pause and section state is shared by these functions without a lock.
 */
#include "viewer/viewer_controls.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <iterator>
#include <limits>
#include <mutex>

#include "machine/clock/host_sleep.h"
#include "machine/clock/machine_clock.h"
#include "machine/keyboard/keyboard.h"
#include "machine/machine_observer.h"
#include "machine/program_exit.h"

namespace {
// The BIOS scan codes of the keys that come as NUL + code.
template <size_t N>
constexpr std::string_view Scan(const char (&nulAndCode)[N]) {
  // The length comes from the array, less its closing NUL, because a view made from a plain
  // pointer would end at the leading NUL.
  return {nulAndCode, N - 1};
}

// While paused the machine still looks for keys this often.
constexpr auto kHoldPollInterval = std::chrono::milliseconds(5);
// A person's "a few seconds": Right and Left jump this far.
constexpr int64_t kSkipFrames = (5 * kUnitsPerSecond + kRefreshUnits / 2) / kRefreshUnits;

std::mutex queueMutex;
std::deque<ViewerRequest> queue;
bool paused = false;
bool awaitingSection = false;  // running silently ahead to a section not yet reached
int64_t firstFrame = 0;
std::vector<int64_t> sectionStarts;  // sorted, as the show has reached them

void Tell(ViewerEvent::Kind kind, int64_t frame) {
  if (MachineObserver* o = CurrentMachineObserver()) o->OnViewerEvent({kind, frame, PaceQuarters()});
}

// The next speed of the table up (+1) or down (-1), held at its ends.
int NextSpeed(int quarters, int step) {
  // Speed 4 goes to 8 or 2, and 8 stays 8 on a step up. A speed missing from the table counts as
  // one past its end, so either step gives 8.
  const auto at = std::find(std::begin(kViewerSpeeds), std::end(kViewerSpeeds), quarters);
  const auto index = std::clamp<std::ptrdiff_t>((at - std::begin(kViewerSpeeds)) + step, 0,
                                                std::size(kViewerSpeeds) - 1);
  return kViewerSpeeds[index];
}

// Forward is reached by running on; back, by starting again.
void SeekTo(int64_t target, int64_t shown) {
  target = std::max(target, firstFrame);
  // The frame already on the screen counts as going back too, since running on can't reach it
  // again.
  if (target > shown) {
    RunSilentlyTo(target, true);
    return;
  }
  throw SeekRequest{target};
}

void SetSpeed(int quarters, int64_t shown) {
  // The value can come straight from a presenter, so one that isn't in the table is dropped; an
  // unchanged speed raises no event.
  if (std::find(std::begin(kViewerSpeeds), std::end(kViewerSpeeds), quarters) == std::end(kViewerSpeeds) ||
      quarters == PaceQuarters())
    return;
  SetPaceQuarters(quarters);
  Tell(ViewerEvent::SpeedChanged, shown);
}

// Returns whether the show is to move on from the frame on the screen.
bool Apply(const ViewerRequest& request, int64_t shown) {
  const ViewerCommand command = request.command;
  switch (command) {
    case ViewerCommand::PauseResume:
      paused = !paused;
      Tell(paused ? ViewerEvent::Paused : ViewerEvent::Resumed, shown);
      if (!paused) ContinuePacingFrom(shown);
      return false;
    case ViewerCommand::StepForward:
      if (!paused) return false;
      // The pause stays set, so the show moves on by one refresh and is then held again.
      ContinuePacingFrom(shown);
      return true;
    case ViewerCommand::StepBack:
      if (paused && shown > firstFrame) SeekTo(shown - 1, shown);
      return false;
    case ViewerCommand::SkipForward:
      SeekTo(shown + kSkipFrames, shown);
      // This is true even while paused, because the hold has to be left before the show can run
      // ahead.
      return true;
    case ViewerCommand::SkipBack:
      SeekTo(shown - kSkipFrames, shown);
      return false;
    case ViewerCommand::NextSection: {
      const auto next = std::upper_bound(sectionStarts.begin(), sectionStarts.end(), shown);
      if (next != sectionStarts.end()) {
        SeekTo(*next, shown);
      } else {
        // No later start is known yet, so the run gets no real end until MarkSectionStart puts the
        // frame it is given in place of this limit.
        awaitingSection = true;
        RunSilentlyTo(std::numeric_limits<int64_t>::max(), true);
      }
      return true;
    }
    case ViewerCommand::PreviousSection: {
      // The start of the section before the one on the screen.
      auto current = std::upper_bound(sectionStarts.begin(), sectionStarts.end(), shown);
      int64_t target = firstFrame;
      // With starts at 0, 700 and 1500, frame 1600 lies in the section from 1500 and goes to 700,
      // while frame 100 lies in the first section and goes to firstFrame.
      if (current != sectionStarts.begin() && --current != sectionStarts.begin()) target = *(current - 1);
      SeekTo(target, shown);
      return false;
    }
    case ViewerCommand::Restart:
      SeekTo(firstFrame, shown);
      return false;
    case ViewerCommand::ShowKeys:
      Tell(ViewerEvent::KeysAsked, shown);
      return false;
    case ViewerCommand::Slower:
    case ViewerCommand::Faster:
      SetSpeed(NextSpeed(PaceQuarters(), command == ViewerCommand::Faster ? 1 : -1), shown);
      return false;
    case ViewerCommand::SeekToFrame:
      SeekTo(request.value, shown);
      return true;
    case ViewerCommand::SetSpeed:
      SetSpeed(static_cast<int>(request.value), shown);
      return false;
  }
  return false;
}
}  // namespace

std::span<const ViewerKey> ViewerKeys() {
  // A table of constants, not of strings made at start: the page carries it too.
  static constexpr ViewerKey kKeys[] = {
      {{" "}, ViewerCommand::PauseResume, "Space", "pause and resume"},
      {{"."}, ViewerCommand::StepForward, ".", "while paused: the next refresh"},
      {{","}, ViewerCommand::StepBack, ",", "while paused: the previous refresh"},
      {{Scan("\0\x4D")}, ViewerCommand::SkipForward, "Right", "5 seconds on"},
      {{Scan("\0\x4B")}, ViewerCommand::SkipBack, "Left", "5 seconds back"},
      {{Scan("\0\x51"), "n"}, ViewerCommand::NextSection, "Page Down, n", "the next section"},
      {{Scan("\0\x49"), "p"}, ViewerCommand::PreviousSection, "Page Up, p", "the previous section"},
      {{Scan("\0\x47")}, ViewerCommand::Restart, "Home", "the start"},
      {{"<"}, ViewerCommand::Slower, "<", "slower: 2x, 1x, 1/2x, 1/4x"},
      {{">"}, ViewerCommand::Faster, ">", "faster"},
      {{"?", Scan("\0\x3B")}, ViewerCommand::ShowKeys, "?, F1", "show these keys"},
      {{}, std::nullopt, "Esc, Ctrl+C", "end the show"},
      {{}, std::nullopt, "F11, Alt+Enter", "fullscreen (window)"},
      {{}, std::nullopt, "Ctrl+F5", "save the picture (window)"},
  };
  return kKeys;
}

std::optional<ViewerCommand> ViewerCommandForKey(const std::string& pcKey) {
  // Unused key slots are empty views and must not match an empty pcKey.
  for (const ViewerKey& k : ViewerKeys())
    for (std::string_view key : k.pcKeys)
      if (!key.empty() && key == pcKey) return k.command;
  return std::nullopt;
}

std::string ViewerKeysText(const std::string& indent) {
  std::string text;
  for (const ViewerKey& k : ViewerKeys()) {
    std::string keys = k.keys;
    // The column is 16 wide with at least two spaces after the keys; "F11, Alt+Enter" with its 14
    // characters just fills it.
    keys.resize(std::max<size_t>(keys.size() + 2, 16), ' ');
    text += indent + keys + k.action + "\n";
  }
  return text;
}

void TypeKey(const std::string& pcKey) {
  if (const auto command = ViewerCommandForKey(pcKey)) PushViewerCommand(*command);
  PushKey(pcKey);
}

void PushViewerCommand(ViewerCommand command, int64_t value) {
  std::lock_guard lock(queueMutex);
  queue.push_back({command, value});
}

std::optional<ViewerRequest> TakeViewerCommand() {
  std::lock_guard lock(queueMutex);
  if (queue.empty()) return std::nullopt;
  // The request is copied because pop_front destroys the element. The lock ends with this
  // function, so presenters can go on queueing while the command is carried out.
  const ViewerRequest request = queue.front();
  queue.pop_front();
  return request;
}

void DiscardViewerCommands() {
  std::lock_guard lock(queueMutex);
  queue.clear();
}

void MarkSectionStart(int64_t frame) {
  const auto at = std::lower_bound(sectionStarts.begin(), sectionStarts.end(), frame);
  // A replay reaches the same sections again, so a frame already known is not inserted twice.
  if (at == sectionStarts.end() || *at != frame) sectionStarts.insert(at, frame);
  if (awaitingSection) {
    awaitingSection = false;
    RunSilentlyTo(frame, true);
  }
}

void SetFirstViewerFrame(int64_t frame) { firstFrame = frame; }
int64_t FirstViewerFrame() { return firstFrame; }

void ServeViewerControls(int64_t frame) {
  for (;;) {
    // When a command moves the show on, the rest stay queued for the next refresh, so that a later
    // one is measured from the frame shown then.
    while (const auto command = TakeViewerCommand())
      if (Apply(*command, frame)) return;
    if (!paused) return;
    if (MachineObserver* o = CurrentMachineObserver()) o->PollInput();
    // A paused show stays in this loop, so a request to stop has to be noticed here.
    CheckStopRequest();
    HostSleepUntil(std::chrono::steady_clock::now() + kHoldPollInterval);
  }
}

int64_t HoldAtEnd(int64_t lastFrame) {
  Tell(ViewerEvent::AtEnd, lastFrame);
  for (;;) {
    while (const auto request = TakeViewerCommand()) {
      try {
        // Going on from the end ends it again; only going back leaves it.
        Apply(*request, lastFrame);
      } catch (const SeekRequest& seek) {
        // A section asked for beyond the end is not waited for in the replay.
        awaitingSection = false;
        // The pause is lifted so that the replay plays on from the target instead of being held
        // there.
        if (paused) {
          paused = false;
          Tell(ViewerEvent::Resumed, lastFrame);
        }
        return seek.frame;
      }
    }
    if (MachineObserver* o = CurrentMachineObserver()) o->PollInput();
    CheckStopRequest();
    HostSleepUntil(std::chrono::steady_clock::now() + kHoldPollInterval);
  }
}

void InstallViewerControls() { SetRefreshService(ServeViewerControls); }

bool ViewerPaused() { return paused; }

std::string SpeedName(int quarters) {
  switch (quarters) {
    // Whole division would turn 1 and 2 quarters into 0, so these speeds are spelled out.
    case 1:
      return "1/4x";
    case 2:
      return "1/2x";
    case 8:
      return "2x";
    default:
      return std::to_string(quarters / 4) + "x";
  }
}

void ResetViewerControls() {
  DiscardViewerCommands();
  paused = false;
  // The speed is set directly and not through SetSpeed, which would also tell the observer of a
  // change.
  SetPaceQuarters(kRealTimeQuarters);
  awaitingSection = false;
  firstFrame = 0;
  sectionStarts.clear();
  InstallViewerControls();
}
