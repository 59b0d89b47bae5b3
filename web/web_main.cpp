// tarnwick2d in a browser page: the page's address gives the command line,
// the canvas shows the frames and the console takes the trace.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_show.h"
#include "machine/machine_observer.h"
#include "machine/program_exit.h"
#include "palette/picture_files.h"
#include "present/common/user_report.h"
#include "present/presenters.h"
#include "show/show_length.h"
#include "web/canvas_presenter.h"

EM_JS(void, PageShowEnded, (int status), { Module.tarnwickShowEnded(status); });

namespace {
// The console is where the page writes its trace (page.js makes the address's
// "trace" into this).
constexpr char kConsole[] = "/dev/stdout";

int End(int status, const std::string& text = "") {
  if (!text.empty()) ShowPageText(text);
  PageShowEnded(status);
  return status;
}

// The options that name files, folders, another display or a terminal have
// no meaning in a page; nor has --real-time, for a page is always watched,
// nor --fullscreen, since a browser lets a page go fullscreen only on a key
// or a click (F11, Alt+Enter, a double-click).
std::string RefusedOption(const CommandLine& options) {
  if (!options.framesDir.empty()) return "--frames";
  if (!options.recordFile.empty()) return "--record";
  if (options.recordScaleGiven) return "--record-scale";
  if (options.recordWidth > 0) return "--record-size";
  if (options.recordRate != 0) return "--record-rate";
  if (options.recordLossless) return "--record-quality";
  if (options.displayGiven) return "--display";
  if (!options.dataDir.empty()) return "--data-dir";
  if (!options.colours.empty()) return "--colours";
  if (options.terminalGraphicsGiven) return "--terminal-graphics";
  if (options.fullscreen) return "--fullscreen";
  if (options.realTime) return "--real-time";
  if (!options.traceFile.empty() && options.traceFile != kConsole) return "--trace=FILE";
  return "";
}

// The page's own `t=MM:SS[.hh]` (a link to a moment, as a video site's):
// the refresh on the screen at that time, -1 without one, -2 if malformed.
int64_t MomentFrame(const char* argument) {
  const std::optional<MachineTime> time = ParseShowTime(argument + 4);
  return time ? std::min<int64_t>(*time / kRefreshUnits, kShowFrames - 1) : -2;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  int64_t moment = -1;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--t=", 4) != 0) arguments.emplace_back(argv[i]);
    else if ((moment = MomentFrame(argv[i])) == -2)
      return End(2, UserLine(CommandLineFailureText(std::string("bad time '") + (argv[i] + 4) +
                                                    "' for t= (use MM:SS or MM:SS.hh)")));
  }
  const CommandLineResult parsed = ParseCommandLine(arguments);
  if (!parsed.error.empty()) return End(2, UserLine(CommandLineFailureText(parsed.error)));
  const CommandLine& options = parsed.options;
  if (options.help) return End(0, UsageText());
  if (options.version) return End(0, std::string("tarnwick2d ") + TARNWICK_VERSION);
  if (const std::string refused = RefusedOption(options); !refused.empty()) {
    return End(2, UserLine(CommandLineFailureText(refused + " is not available in a browser page")));
  }

  // The page's files are packed into its own file system, dat/ at the top.
  SetDataFolder("");
  const MachineTime startTime = ShowStartTime(options);
  if (const std::string problem = ClipEndProblem(options, startTime); !problem.empty())
    return End(2, UserLine(CommandLineFailureText(problem)));

  PresenterFanOut out;
  std::string error;
  if (!options.traceFile.empty()) {
    std::unique_ptr<MachineObserver> trace = OpenTraceWriter(options.traceFile, &error);
    if (!trace) return End(1, UserLine(error));
    out.Add(std::move(trace));
  }
  out.Add(OpenCanvasPresenter(options.squarePixels, kShowFrames));

  // A page is never closed by its show: played for a person, the farewell
  // stays with the controls still answering. Unpaced (a test) it ends.
  PageStart page;
  page.firstFrame = std::max<int64_t>(moment, 0);
  page.holdAtEnd = !options.fast && !options.loop;
  const ShowRun run = RunShow(options, startTime, !options.fast, out, page);
  // The farewell stays on the canvas, as it stayed on the screen.
  return End(run.status);
}
