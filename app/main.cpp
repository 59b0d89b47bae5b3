// tarnwick2d: plays the show on the emulated PC and hands every finished
// frame to the presenters the command line chose.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/command_line.h"
#include "app/data_folder.h"
#include "app/run_show.h"
#include "credits/farewell_console.h"
#include "machine/clock/machine_clock.h"
#include "machine/machine_observer.h"
#include "machine/program_exit.h"
#include "machine/runtime/interruptible_io.h"
#include "palette/picture_files.h"
#include "present/common/output_failure.h"
#include "present/common/user_report.h"
#include "present/presenters.h"
#include "present/window/window_probe.h"
#include "show/sections.h"
#include "show/show_length.h"
#include "viewer/viewer_controls.h"

namespace {
// A display that has not answered by then never will, as far as a person
// waiting for the show can tell.
constexpr auto kWindowProbeLimit = std::chrono::milliseconds(1500);

void OnStopSignal(int signal) { RequestStopForSignal(signal); }

// Ctrl+C, kill and a terminal that hangs up all end the show through the
// same clean path, with 128 + N as a shell expects. Without SA_RESTART, so
// that a call blocked on a pipe or a FIFO returns instead of waiting on.
// Under nohup SIGHUP stays ignored, as asked.
void TakeStopSignals() {
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (s == SIGHUP && ::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    ::sigaction(s, &stop, nullptr);
  }
}

void Ignore(int signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(signal, &ignore, nullptr);
}

int Fail(const std::string& message, int status) {
  ReportToUser(message);
  return status;
}

bool AddPresenter(PresenterFanOut& out, std::unique_ptr<MachineObserver> p) {
  if (!p) return false;
  out.Add(std::move(p));
  return true;
}
// --help or --version on stdout. As for the farewell: a reader that stopped
// reading is no failure, a full disk is.
int PrintHelpOrVersion(const CommandLine& options) {
  const std::string text = options.help ? UsageText() : std::string("tarnwick2d ") + TARNWICK_VERSION + "\n";
  const bool written = std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0;
  if (!written && errno != EPIPE)
    return Fail(std::string("cannot write the ") + (options.help ? "help" : "version") + ": " + std::strerror(errno),
                1);
  return 0;
}

// What the presenters are told of the person's choices and of the part played.
PresenterOptions PresenterOptionsFor(const CommandLine& options) {
  PresenterOptions presenting;
  presenting.squarePixels = options.squarePixels;
  presenting.recordFile = options.recordFile;
  presenting.recordScale = options.recordScale;
  presenting.recordWidth = options.recordWidth;
  presenting.recordHeight = options.recordHeight;
  // A clip's progress counts against the part exported.
  presenting.expectedFrames = ExpectedFrames(options.fromSection, options.toSection, options.toTime);
  presenting.recordRate = options.recordRate;
  presenting.recordLossless = options.recordLossless;
  presenting.program = std::string("tarnwick2d ") + TARNWICK_VERSION;
  // The sections the part holds, each a chapter of the recording.
  const auto& names = SectionNames();
  const auto from = std::find(names.begin(), names.end(), options.fromSection);
  const int64_t first = from == names.end() ? 0 : kSectionMarks[static_cast<size_t>(from - names.begin())].firstFrame;
  for (size_t i = 0; i < names.size(); ++i)
    if (kSectionMarks[i].firstFrame >= first && kSectionMarks[i].firstFrame < first + presenting.expectedFrames)
      presenting.chapters.push_back({names[i], kSectionMarks[i].firstFrame - first});
  presenting.fullscreen = options.fullscreen;
  presenting.colours = options.colours;
  presenting.terminalGraphics = options.terminalGraphics;
  presenting.look = options.crtLook ? PictureLook::Crt : PictureLook::Sharp;
  return presenting;
}

// Where the show is to be seen: auto becomes a window on a desktop that
// answers, else the terminal, else none for an export. The status to end
// with when there is nowhere to play it.
std::optional<int> ChooseDisplay(const CommandLine& options, DisplayKind* display) {
  *display = options.display;
  std::string noWindow = "no display";
  if (*display == DisplayKind::Window || *display == DisplayKind::Auto) {
    const WindowProbe window = ProbeWindow(kWindowProbeLimit);
    if (StopSignal() != 0) return 128 + StopSignal();
    if (window.displayNamed) noWindow = "no window (" + window.reason + ")";
    if (*display == DisplayKind::Window && !window.available)
      return Fail("cannot open a window: " + window.reason + "; try --display=terminal", 1);
    if (window.available) *display = DisplayKind::Window;
    // A display that is named but does not answer (a stale DISPLAY in tmux or
    // ssh) deserves a word; having none at all is the terminal's normal case.
    else if (window.displayNamed && TerminalAvailable())
      ReportToUser("no window (" + window.reason + "); playing in the terminal");
  }
  if (*display != DisplayKind::Auto) return std::nullopt;
  if (TerminalAvailable()) {
    *display = DisplayKind::Terminal;
  } else if (!options.traceFile.empty() || !options.framesDir.empty()) {
    *display = DisplayKind::None;  // an export needs no screen
  } else {
    return Fail(noWindow + " and no terminal to play on: run it in a terminal or a desktop session, "
                           "or export it unseen with --display=none and --record=FILE or --frames=DIR",
                1);
  }
  return std::nullopt;
}

// Every output asked for, exporters first: they must see a frame before a
// window may end the program. The status to end with when one cannot open.
std::optional<int> OpenOutputs(const CommandLine& options, const PresenterOptions& presenting, DisplayKind display,
                               PresenterFanOut& out) {
  // Where an export ends, for saying how far one that was stopped got: a
  // clip's end section is known only when it begins.
  int64_t exportEnd = options.toSection.empty() ? kShowFrames : -1;
  if (options.toTime) exportEnd = std::min(kShowFrames, FirstRefreshFrom(*options.toTime));
  std::string error;
  const bool traceOpened = !options.traceFile.empty() && AddPresenter(out, OpenTraceWriter(options.traceFile, &error));
  const bool opened = (options.traceFile.empty() || traceOpened) &&
                      (options.framesDir.empty() ||
                       AddPresenter(out, OpenFrameWriter(options.framesDir, exportEnd, &error))) &&
                      (options.recordFile.empty() || AddPresenter(out, OpenVideoRecorder(presenting, &error))) &&
                      (display != DisplayKind::Window || AddPresenter(out, OpenWindowPresenter(presenting, &error))) &&
                      (display != DisplayKind::Terminal ||
                       AddPresenter(out, OpenTerminalPresenter(presenting, &error)));
  if (!opened) {
    out.Finish({1});
    // Nothing was played: a trace begun before the failure would only look
    // like one. Only a file of the trace's own goes: never a FIFO, a device
    // or a link such as /dev/stdout.
    struct stat st {};
    if (traceOpened && ::lstat(options.traceFile.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      std::remove(options.traceFile.c_str());
    // Stopped while an output waited for its reader: as the signal would end it.
    if (StopSignal() != 0) return 128 + StopSignal();
    return Fail(error, 1);
  }
  // Long unseen exports tell how far they have got (a recording has its own bar).
  if (display == DisplayKind::None && options.recordFile.empty() &&
      (!options.framesDir.empty() || !options.traceFile.empty())) {
    AddPresenter(out, OpenExportProgress(options.framesDir.empty() ? "tracing " + options.traceFile
                                                                   : "exporting frames to " + options.framesDir,
                                         presenting.expectedFrames));
  }
  return std::nullopt;
}

// The farewell stays where the user can read it, as it stayed on the screen.
int WriteFarewell() {
  // Not through stdio, whose buffer exit() would try again to write to a
  // stdout that did not move.
  const std::string farewell = FarewellConsoleText(isatty(STDOUT_FILENO) == 1);
  const bool written = WriteAllUnlessStopped(STDOUT_FILENO, farewell.data(), farewell.size());
  if (StopSignal() != 0) return 128 + StopSignal();
  // A reader that stopped reading (| head) is no failure; a full disk is.
  if (!written && !ReaderWentAway(errno))
    return Fail(std::string("cannot write the farewell: ") + std::strerror(errno), 1);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const CommandLineResult parsed = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
  if (!parsed.error.empty()) return Fail(CommandLineFailureText(parsed.error), 2);
  CommandLine options = parsed.options;
  if (options.help || options.version) return PrintHelpOrVersion(options);
  // A recording is rendered, not watched: as fast as the host goes, unseen.
  if (!options.recordFile.empty()) {
    if (!options.fastGiven) options.fast = true;
    if (!options.displayGiven) options.display = DisplayKind::None;
  }

  // Before any presenter opens: a terminal put into raw mode must never be
  // left so by a signal's default action.
  TakeStopSignals();
  Ignore(SIGPIPE);  // a dead ffmpeg, or a reader gone, shows up as EPIPE instead
  // A file-size limit shows up as EFBIG, reported like a full disk.
  Ignore(SIGXFSZ);

  // Only the show's own names are taken from the data folder; every path on
  // the command line stays relative to the current one.
  const DataFolderChoice data = ChooseDataFolder(options.dataDir, DefaultDataFolders());
  SetDataFolder(data.folder);

  const MachineTime startTime = ShowStartTime(options);
  // A clip that would play nothing, or end past the show, is a bad option
  // like any other: refused before an export is begun or a window opens.
  if (const std::string problem = ClipEndProblem(options, startTime); !problem.empty())
    return Fail(CommandLineFailureText(problem), 2);

  const PresenterOptions presenting = PresenterOptionsFor(options);
  PresenterFanOut out;
  out.Add(OpenReportPrinter());
  DisplayKind display = DisplayKind::Auto;
  if (const std::optional<int> nowhere = ChooseDisplay(options, &display)) return *nowhere;
  for (const std::string& note : IneffectiveOptions(options, display)) ReportToUser(note);
  if (const std::optional<int> failed = OpenOutputs(options, presenting, display, out)) return *failed;

  // Only a person watching needs the wall clock; exports nobody sees go as
  // fast as the host can, unless asked otherwise.
  const bool paced = options.realTime || (!options.fast && display != DisplayKind::None);
  const ShowRun run = RunShow(options, startTime, paced, out);
  // A signal ends the program as it would have, whenever it came: while the
  // files were being finished too, which it cut short.
  if (StopSignal() != 0) return 128 + StopSignal();
  if (run.status == 1 && !data.found) Fail(DataNotFoundHint(data), run.status);
  if (run.status == 0 && !run.requested && CurrentSection() == "farewell") return WriteFarewell();
  return run.status;
}
