// Peak resident memory of a whole windowless --fast show, the program run as
// a user runs it: the goal is under 12 MB bare, under 30 MB with exports.
// Measured on a child process, since the benchmark's own peak holds the
// benchmark library too.
//
// A kernel may count a forked child's resident size from before its exec in
// ru_maxrss, so the figure can only err high; `floor_MB`, the same
// measurement of a program that does nothing, says by how much at most.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The program is built next to the benchmark.
fs::path ProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "tarnwick2d"; }

// Runs the program to its end from the folder holding dat/; the peak resident
// size in KiB, or -1 when it did not end with status 0.
long PeakKilobytes(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    if (::chdir(TARNWICK_SOURCE_DIR) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (child < 0) return -1;
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

void BM_WindowlessShowPeakMemory(benchmark::State& state, double limitMegabytes, std::vector<std::string> exports) {
  const fs::path program = ProgramPath();
  if (!fs::exists(program)) {
    state.SkipWithError("tarnwick2d is not built next to the benchmark");
    return;
  }
  const fs::path out = fs::temp_directory_path() / ("tarnwick-memory-" + std::to_string(::getpid()));
  std::vector<std::string> arguments = {program.string(), "--fast", "--display=none"};
  for (const std::string& name : exports) arguments.push_back("--" + name + "=" + (out / name).string());
  long peak = 0;
  for (auto _ : state) {
    fs::remove_all(out);
    fs::create_directories(out);
    const long kilobytes = PeakKilobytes(arguments);
    if (kilobytes < 0) {
      state.SkipWithError("the show did not end with status 0");
      break;
    }
    peak = std::max(peak, kilobytes);
  }
  fs::remove_all(out);
  const long floor = PeakKilobytes({"/bin/true"});
  state.counters["peak_MB"] = peak / 1024.0;
  state.counters["floor_MB"] = floor / 1024.0;
  state.counters["limit_MB"] = limitMegabytes;
  if (peak / 1024.0 >= limitMegabytes) state.SkipWithError("peak resident memory is at the limit or above");
}
}  // namespace

// Each export writes into a scratch folder.
BENCHMARK_CAPTURE(BM_WindowlessShowPeakMemory, no_exports, 12.0, std::vector<std::string>{})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_WindowlessShowPeakMemory, trace_and_frames, 30.0, std::vector<std::string>{"trace", "frames"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
