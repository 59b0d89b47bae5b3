/*
 * Plays the show from a reset machine and starts it over for a seek, a loop or a hold at the end.
 * SeekRequest and ProgramExit bring control back to PlayShow's loop, which picks the next frame to
 * reach or lets the exit out to PlayShowWatched, where it becomes a ShowEnd.
 */
#include "show/show_player.h"

#include "machine/clock/machine_clock.h"
#include "machine/program_exit.h"
#include "show/sections.h"
#include "show/show_sequence.h"
#include "show/start_section_gate.h"
#include "viewer/viewer_controls.h"

void PlayShow(const PlayOptions& options) {
  InstallViewerControls();
  EndShowAtFrame(options.endTime ? FirstRefreshFrom(*options.endTime) : -1);
  EndShowAtSection(options.endSection);
  int64_t from = options.startFrame;
  bool seek = false;
  for (;;) {
    ResetShowState(options.startTimeOfDayUnits);
    // An earlier refresh: the same show again, silently up to there.
    RunSilentlyTo(from, seek);
    try {
      ShowSequence();
      EndProgram(0);
    } catch (const SeekRequest& request) {
      from = request.frame;
      seek = true;
    } catch (const ProgramExit& exit) {
      // A failure or a requested exit leaves even when looping or holding; only a plain finish
      // goes on.
      if (exit.status != 0 || exit.requested || (!options.loop && !options.holdAtEnd)) throw;
      // Holding wins over looping when both are set.
      if (options.holdAtEnd) {
        from = HoldAtEnd(NextFrameNumber() - 1);
        seek = true;
      } else {
        from = FirstViewerFrame();
        seek = false;
      }
    }
  }
}

ShowEnd PlayShowWatched(const PlayOptions& options, MachineObserver& observer) {
  ShowEnd end;
  end.status = 1;  // PlayShow has no other way out than ProgramExit
  StartSectionGate gate(observer, options.startSection, options.paced);
  SetMachineObserver(&gate);
  try {
    PlayShow(options);
  } catch (const ProgramExit& exit) {
    end.status = exit.status;
    end.requested = exit.requested;
  }
  // The gate is a local, so the machine must let go of it before it is destroyed.
  SetMachineObserver(nullptr);
  end.frames = NextFrameNumber();
  end.time = MachineNow();
  return end;
}
