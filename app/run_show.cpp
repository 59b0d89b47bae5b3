/*
 * Settles the show's start time, rehearses the show to check where a clip ends, and plays it to
 * the presenters. The rehearsal and the real run both go through PlayShowWatched with the same
 * start time, so section starts found in the first hold for the second. The check therefore
 * belongs before RunShow.
 */
#include "app/run_show.h"

#include <utility>

#include "app/local_time.h"
#include "machine/clock/machine_clock.h"
#include "show/sections.h"
#include "show/show_player.h"

namespace {
// The first refresh of one section, as the show reaches it.
class SectionWatch : public MachineObserver {
 public:
  explicit SectionWatch(std::string name) : name_(std::move(name)) {}
  void OnRefresh(const Frame&) override {}
  void OnSection(const SectionStart& section) override {
    // Keeps the first match alone, should the section come again; -1 means it was never reached.
    if (section.name == name_ && firstFrame < 0) firstFrame = section.firstFrame;
  }
  int64_t firstFrame = -1;

 private:
  std::string name_;
};
}  // namespace

std::string CommandLineFailureText(const std::string& error) { return error + "\nTry 'tarnwick2d --help'."; }

MachineTime ShowStartTime(const CommandLine& options) {
  return options.startTimeUnits.value_or(options.fast ? kNoon : LocalTimeOfDayUnits());
}

std::string ClipEndProblem(const CommandLine& options, MachineTime startTimeOfDay) {
  if (!options.toTime) return "";
  PlayOptions whole;
  whole.startTimeOfDayUnits = startTimeOfDay;
  const std::string& from = options.fromSection;
  SectionWatch start(from.empty() ? SectionNames().front() : from);
  // Pacing outlives a run and the rehearsal can change it, so the caller's setting is put back
  // afterwards.
  const bool paced = RealTimePacing();
  const ShowEnd end = PlayShowWatched(whole, start);
  SetRealTimePacing(paced);
  // Stopped meanwhile: the show itself stops at once, as it would have.
  if (end.requested) return "";

  // The clip ends instead of presenting this refresh.
  const int64_t endFrame = FirstRefreshFrom(*options.toTime);
  const std::string to = "--to=" + ShowTimeText(*options.toTime);
  // Equality fails too: with a section starting at refresh 500, an end at 500 would present
  // nothing, one at 501 a single refresh.
  if (start.firstFrame >= 0 && endFrame <= start.firstFrame) {
    if (from.empty()) return to + " does not come after the show's start";
    return to + " does not come after --from=" + from + ", which begins at " +
           ShowTimeText(start.firstFrame * kRefreshUnits);
  }
  // Equality passes here: a clip may end exactly where the show does.
  if (end.status == 0 && !end.requested && endFrame > end.frames)
    return to + " is past the show's end: the show ends at " + ShowTimeText(end.frames * kRefreshUnits);
  return "";
}

ShowRun RunShow(const CommandLine& options, MachineTime startTimeOfDay, bool paced, MachineObserver& presenters,
                const PageStart& page) {
  PlayOptions play;
  play.startTimeOfDayUnits = startTimeOfDay;
  play.paced = paced;
  play.startSection = options.fromSection;
  play.loop = options.loop;
  play.endSection = options.toSection;
  play.endTime = options.toTime;
  play.startFrame = page.firstFrame;
  play.holdAtEnd = page.holdAtEnd;
  const ShowEnd end = PlayShowWatched(play, presenters);
  ShowRun run{end.status, end.requested};
  // Finish stands first in the condition so that it runs even after a failed show, whose own
  // status is then kept.
  if (!presenters.Finish(end) && run.status == 0) run.status = 1;
  return run;
}
