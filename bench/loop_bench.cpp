// A kiosk's --loop: the show played over and over in one process. Memory
// must stay flat: the resident size after 100 loops against after the first.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "machine/machine_observer.h"
#include "machine/program_exit.h"
#include "show/show_length.h"
#include "show/show_player.h"
#include "viewer/viewer_controls.h"

namespace {
// The second field of statm counts resident pages, turned into megabytes by the page size; the
// result is 0 when the file cannot be read.
double ResidentMegabytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * ::sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

class LoopCounter : public MachineObserver {
 public:
  explicit LoopCounter(int loops) : loops_(loops) {}
  void OnRefresh(const Frame& frame) override {
    // A round is counted at the show's last refresh, which relies on frame numbers starting again
    // with each round.
    if (frame.number != kShowFrames - 1) return;
    if (++done == 1) afterFirst = ResidentMegabytes();
    if (done == loops_) RequestStop(0);
  }
  int done = 0;
  double afterFirst = 0;

 private:
  int loops_;
};
}  // namespace

static void BM_HundredLoops(benchmark::State& state) {
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(TARNWICK_SOURCE_DIR);  // the shipped dat/
  for (auto _ : state) {
    LoopCounter counter(100);
    SetMachineObserver(&counter);
    ResetViewerControls();
    PlayOptions options;
    options.startTimeOfDayUnits = kNoon;
    options.loop = true;
    try {
      PlayShow(options);
    } catch (const ProgramExit&) {
    }
    // The counter dies with this iteration, so the observer pointer must be cleared first.
    SetMachineObserver(nullptr);
    // A show that exits with an error is caught above just like the requested stop; the count
    // tells the two apart.
    if (counter.done != 100) state.SkipWithError("the loop did not come round 100 times");
    state.counters["rss_after_1_MB"] = counter.afterFirst;
    state.counters["rss_after_100_MB"] = ResidentMegabytes();
    state.counters["growth_MB"] = ResidentMegabytes() - counter.afterFirst;
  }
  std::filesystem::current_path(old);
}
// One iteration, since a second would take its first-loop figure in a process that had already
// played 100.
BENCHMARK(BM_HundredLoops)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
