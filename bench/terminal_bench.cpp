// The terminal presenter's work for each refresh of the fire and the
// tunnel, which change the whole picture 70 times a second: symbols at
// 200x60 cells, sixels and kitty graphics at 640x480 pixels (and 640x400
// with square pixels), kitty graphics at 1280x960 in the CRT look, both
// sent directly and through shared memory, on one core (chafa is held to
// the calling thread). An iteration is a pass over all of the scene's 140
// refreshes.
// share_of_a_core: the drawing thread's CPU time per second of the show,
// which must stay under 1 to keep up with every refresh; bytes_per_second:
// what it writes to the terminal meanwhile. Through shared memory the
// benchmark plays the terminal only so far as to unlink each object.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/mman.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "machine/clock/machine_clock.h"
#include "machine/machine_observer.h"
#include "present/common/frame_copy.h"
#include "present/terminal/terminal_renderer.h"
#include "show/show_sequence.h"

namespace {
constexpr double kRefreshesPerSecond = 70.086;
constexpr int kRefreshes = 140;  // two seconds of the show

struct Collected {};
class Collect : public MachineObserver {
 public:
  explicit Collect(std::vector<std::unique_ptr<FrameCopy>>* frames) : frames_(frames) {}
  void OnRefresh(const Frame& frame) override {
    frames_->push_back(std::make_unique<FrameCopy>());
    frames_->back()->Take(frame);
    if (frames_->size() == kRefreshes) throw Collected{};
  }

 private:
  std::vector<std::unique_ptr<FrameCopy>>* frames_;
};

// Two seconds of refreshes from the middle of a scene.
const std::vector<std::unique_ptr<FrameCopy>>& Refreshes(int64_t first) {
  static std::map<int64_t, std::vector<std::unique_ptr<FrameCopy>>> cache;
  std::vector<std::unique_ptr<FrameCopy>>& frames = cache[first];
  if (!frames.empty()) return frames;
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(TARNWICK_SOURCE_DIR);  // the shipped dat/
  Collect collect(&frames);
  SetMachineObserver(&collect);
  ResetShowState(12LL * 3600 * kUnitsPerSecond);
  RunSilentlyTo(first, false);
  try {
    ShowSequence();
  } catch (const Collected&) {
  } catch (...) {
  }
  SetMachineObserver(nullptr);
  std::filesystem::current_path(old);
  return frames;
}

enum Way { Symbols24, Symbols256, Symbols16, Sixel, SixelSquare, Kitty, KittyCrt, KittyShared, KittySharedCrt };

// What a terminal does with the objects named in `out`, less reading them.
void UnlinkShared(const std::string& out) {
  for (size_t at = out.find(",t=s;"); at != std::string::npos; at = out.find(",t=s;", at + 1)) {
    const size_t end = out.find("\x1b\\", at);
    gsize length = 0;
    guchar* name = g_base64_decode(out.substr(at + 5, end - at - 5).c_str(), &length);
    ::shm_unlink(std::string(reinterpret_cast<const char*>(name), length).c_str());
    g_free(name);
  }
}

void BM_TerminalRefresh(benchmark::State& state) {
  const int64_t first = state.range(0);
  const Way way = static_cast<Way>(state.range(1));
  const auto& frames = Refreshes(first);
  if (frames.size() != kRefreshes) {
    state.SkipWithError("the scene did not come");
    return;
  }
  TerminalStyle style;
  TerminalLayout layout{200, 60, 0, 0};
  switch (way) {
    case Symbols24:
      style.symbols = SymbolSet::Sextants;
      break;
    case Symbols256:
      style.depth = ColourDepth::Palette256;
      break;
    case Symbols16:
      style.depth = ColourDepth::Palette16;
      break;
    case Sixel:
    case Kitty:
    case KittyShared:
      // 80x31 cells of 8x16: a 640x480 picture (sixels keep off the last row).
      style.graphics = way == Sixel ? TerminalGraphics::Sixel : TerminalGraphics::Kitty;
      style.sharedMemory = way == KittyShared;
      layout = {80, way == Sixel ? 31 : 30, 8, 16};
      break;
    case SixelSquare:
      style.graphics = TerminalGraphics::Sixel;
      style.squarePixels = true;
      layout = {80, 26, 8, 16};
      break;
    case KittyCrt:
    case KittySharedCrt:
      style.graphics = TerminalGraphics::Kitty;
      style.look = PictureLook::Crt;
      style.sharedMemory = way == KittySharedCrt;
      layout = {160, 60, 8, 16};
      break;
  }
  TerminalRenderer renderer(style, layout);
  // The first picture is converted whole, as when the show starts: before
  // the clock, so that every timed pass is the scene's refreshes alone.
  const FrameCopy* shown = frames.front().get();
  UnlinkShared(renderer.Draw(shown->View(), {}));
  int64_t refreshes = 0;
  double bytes = 0;
  for (auto _ : state) {
    // Each pass every refresh once, the first again last.
    for (size_t i = 1; i <= frames.size(); ++i) {
      const FrameCopy& frame = *frames[i % frames.size()];
      ++refreshes;
      // As the presenter: a refresh that repeats the picture is not drawn.
      if (frame.SamePicture(*shown)) continue;
      shown = &frame;
      const std::string out = renderer.Draw(frame.View(), {});
      UnlinkShared(out);
      bytes += static_cast<double>(out.size());
      benchmark::DoNotOptimize(out.data());
    }
  }
  const double seconds = static_cast<double>(refreshes) / kRefreshesPerSecond;
  state.counters["share_of_a_core"] = benchmark::Counter(seconds,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_second"] = bytes / seconds;
}
}  // namespace

// The fire from refresh 2000, the tunnel from 3000.
BENCHMARK(BM_TerminalRefresh)
    ->ArgNames({"first", "way"})
    ->ArgsProduct({{2000, 3000},
                   {Symbols24, Symbols256, Symbols16, Sixel, SixelSquare, Kitty, KittyCrt, KittyShared,
                    KittySharedCrt}})
    ->Unit(benchmark::kMillisecond);
