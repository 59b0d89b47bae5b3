#include "show/show_player.h"

#include "platform/machine_clock.h"
#include "platform/program_exit.h"
#include "platform/viewer_controls.h"
#include "show/show_sequence.h"

void PlayShow(const PlayOptions& options) {
  int64_t from = 0;
  bool seek = false;
  for (;;) {
    ResetShowState(options.startTimeOfDayUnits);
    if (options.afterPowerOn) options.afterPowerOn();
    // An earlier refresh: the same show again, silently up to there.
    RunSilentlyTo(from, seek);
    try {
      ShowSequence();
      EndProgram(0);
    } catch (const SeekRequest& request) {
      from = request.frame;
      seek = true;
    } catch (const ProgramExit& exit) {
      if (!options.loop || exit.status != 0 || exit.requested) throw;
      from = FirstViewerFrame();
      seek = false;
    }
  }
}
