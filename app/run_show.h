// What the program's two entries share, the native one and the page's: the
// words for a command line it cannot take, and playing the show as the
// command line asks to the presenters it chose, each of them finished after.
#pragma once

#include <functional>
#include <string>

#include "app/command_line.h"
#include "machine/machine_observer.h"

// The parser's complaint and where to look for the right form.
std::string CommandLineFailureText(const std::string& error);

struct ShowRun {
  int status = 0;          // the program's exit status: a presenter that failed to finish makes it 1
  bool requested = false;  // stopped from outside (a key, a signal), not by the show
};

// `afterPowerOn` runs after every power-on, before the show.
ShowRun RunShow(const CommandLine& options, bool paced, MachineObserver& presenters,
                std::function<void()> afterPowerOn = {});
