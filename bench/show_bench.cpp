// The whole show on the machine clock with nobody watching: how much faster
// than real time the host computes it.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "machine/clock/machine_clock.h"
#include "machine/program_exit.h"
#include "show/show_sequence.h"

static void BM_WholeShowFast(benchmark::State& state) {
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(TARNWICK_SOURCE_DIR);  // the shipped dat/
  double machineSeconds = 0;
  for (auto _ : state) {
    ResetShowState(12LL * 3600 * kUnitsPerSecond);
    try {
      ShowSequence();
    } catch (const ProgramExit& e) {
      if (e.status != 0) state.SkipWithError("the show ended with an error");
    }
    machineSeconds += MachineSeconds();
  }
  std::filesystem::current_path(old);
  // Machine seconds played per wall second: the target is 2,500 or more.
  state.counters["x_real_time"] = benchmark::Counter(machineSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeShowFast)->Unit(benchmark::kMillisecond)->UseRealTime();
