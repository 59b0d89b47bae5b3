#include "app/run_show.h"

#include <utility>

#include "app/local_time.h"
#include "show/show_player.h"

std::string CommandLineFailureText(const std::string& error) { return error + "\nTry 'tarnwick2d --help'."; }

ShowRun RunShow(const CommandLine& options, bool paced, MachineObserver& presenters,
                std::function<void()> afterPowerOn) {
  PlayOptions play;
  play.startTimeOfDayUnits = options.startTimeUnits.value_or(options.fast ? kNoon : LocalTimeOfDayUnits());
  play.paced = paced;
  play.startSection = options.fromSection;
  play.loop = options.loop;
  play.endSection = options.toSection;
  play.endTime = options.toTime;
  play.afterPowerOn = std::move(afterPowerOn);
  const ShowEnd end = PlayShowWatched(play, presenters);
  ShowRun run{end.status, end.requested};
  if (!presenters.Finish(end) && run.status == 0) run.status = 1;
  return run;
}
