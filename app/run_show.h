// What the program's two entries share, the native one and the page's: the
// words for a command line it cannot take, and playing the show as the
// command line asks to the presenters it chose, each of them finished after.
#pragma once

#include <string>

#include "app/command_line.h"
#include "machine/machine_observer.h"
#include "machine/machine_time.h"

// The parser's complaint and where to look for the right form.
std::string CommandLineFailureText(const std::string& error);

struct ShowRun {
  int status = 0;          // the program's exit status: a presenter that failed to finish makes it 1
  bool requested = false;  // stopped from outside (a key, a signal), not by the show
};

// The time of day the show starts at: as given, noon with --fast, else now.
// Taken once, before anything else: where sections begin moves by a timer
// tick with it.
MachineTime ShowStartTime(const CommandLine& options);

// Why the clip's end time (--to as a show time) cannot be played: at or
// before the first refresh of the --from section (or the show's start), or
// past the show's own end; "" when it can, or when an error report ends the
// show before that is known (playing it says why). The show runs silently
// to find out.
std::string ClipEndProblem(const CommandLine& options, MachineTime startTimeOfDay);

// How a page plays beyond the command line: from a moment, and holding the
// last picture at the end instead of ending.
struct PageStart {
  int64_t firstFrame = 0;
  bool holdAtEnd = false;
};

ShowRun RunShow(const CommandLine& options, MachineTime startTimeOfDay, bool paced, MachineObserver& presenters,
                const PageStart& page = {});
