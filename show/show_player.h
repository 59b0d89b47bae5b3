// Playing the show for a viewer: from power-on to the end, and again from
// power-on whenever the viewer goes back (the machine cannot run backwards,
// but it runs the whole show in a fraction of a second).
#pragma once

#include <functional>

#include "platform/machine_time.h"

struct PlayOptions {
  MachineTime startTimeOfDayUnits = 0;
  bool loop = false;  // at the end, start again from the first frame asked for
  // After every power-on, before the show runs (a stop that came meanwhile).
  std::function<void()> afterPowerOn;
};

// Ends with ProgramExit, as ShowSequence does.
[[noreturn]] void PlayShow(const PlayOptions& options);
