// A seek back: power-on and a silent run up to the refresh asked for. The
// farthest is the show's last refresh; a viewer should wait well under
// 150 ms for it.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "machine/clock/machine_clock.h"
#include "machine/machine_observer.h"
#include "show/show_sequence.h"

namespace {
struct Arrived {};

class StopAtFirstFrame : public MachineObserver {
 public:
  void OnRefresh(const Frame&) override { throw Arrived{}; }
};
}  // namespace

static void BM_SeekBack(benchmark::State& state) {
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(TARNWICK_SOURCE_DIR);  // the shipped dat/
  StopAtFirstFrame observer;
  SetMachineObserver(&observer);
  for (auto _ : state) {
    ResetShowState(12LL * 3600 * kUnitsPerSecond);
    RunSilentlyTo(state.range(0), true);
    try {
      ShowSequence();
      state.SkipWithError("the show ended before the refresh");
    } catch (const Arrived&) {
    }
  }
  SetMachineObserver(nullptr);
  std::filesystem::current_path(old);
}
// The middle of the tunnel, the end credits, the farewell's last refresh.
BENCHMARK(BM_SeekBack)->Arg(3000)->Arg(6000)->Arg(7255)->Unit(benchmark::kMillisecond)->UseRealTime();
