// Playing the show for a viewer: from power-on to the end, and again from
// power-on whenever the viewer goes back (the machine cannot run backwards,
// but it runs the whole show in a fraction of a second).
#pragma once

#include <optional>
#include <string>

#include "machine/machine_observer.h"
#include "machine/machine_time.h"

struct PlayOptions {
  MachineTime startTimeOfDayUnits = 0;
  bool paced = false;  // against the wall clock, for a person watching
  // Where the viewer's part begins: nothing before it is presented or paced.
  std::string startSection;
  bool loop = false;  // at the end, start again from the first frame asked for
  // The first refresh shown (a link to a moment): the machine runs silently
  // up to it, and the viewer may still go back before it.
  int64_t startFrame = 0;
  // At the end the last picture stays and the viewer's controls still answer
  // (a page, which a show never closes): going back plays on from there.
  bool holdAtEnd = false;
  // The end of a clip: where this section begins, or the first refresh at or
  // after this show time. The show ends there as after its farewell.
  std::string endSection;
  std::optional<MachineTime> endTime;
};

// Ends with ProgramExit, as ShowSequence does.
[[noreturn]] void PlayShow(const PlayOptions& options);

// PlayShow with `observer` watching (from the start section on), and how it
// ended, for the observer's Finish (which is the caller's to call).
ShowEnd PlayShowWatched(const PlayOptions& options, MachineObserver& observer);
