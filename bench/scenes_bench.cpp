// The scenes' per-frame work without the waits: each must stay far below one
// display refresh (14.3 ms).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/runtime/machine.h"
#include "scenes/fire_scene.h"
#include "scenes/neighbour_blur.h"
#include "scenes/torus_scene.h"
#include "scenes/tunnel_scene.h"

namespace {

// Noon, in graphics mode: the benchmarks below call this before their loops, so it is not timed.
void FreshGraphicsMachine() {
  ResetMachine(12LL * 3600 * kUnitsPerSecond);
  SetScreenMode(ScreenMode::Graphics);
}

void BM_FirePass(benchmark::State& state) {
  FreshGraphicsMachine();
  std::vector<int16_t> field(kFireCells, 0);
  // A fixed-size view of the vector, which must outlive it; each pass goes on from the field the
  // last one left.
  const std::span<int16_t, kFireCells> fire(field.data(), kFireCells);
  // Warm flames, as in the middle of the scene.
  for (int i = 0; i < 100; ++i) FirePass(fire);
  for (auto _ : state) {
    FirePass(fire);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FirePass);

void BM_WholeScreenBlur(benchmark::State& state) {
  FreshGraphicsMachine();
  // Neighbours differ by 7 along a row and, modulo 256, by 193 down a column (320 * 7 + 1 = 2241),
  // so the picture starts without flat areas.
  for (int i = 0; i < kScreenBytes; ++i) VideoMemory[i] = static_cast<uint8_t>(i * 7 + i / 320);
  for (auto _ : state) {
    NeighbourBlur(319, 199, 4, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WholeScreenBlur);

void BM_CaptionMelt(benchmark::State& state) {
  FreshGraphicsMachine();
  // Eleven full rows, 0 to 10, are filled once before timing.
  std::memset(VideoMemory, 127, 11 * kScreenWidth);
  for (auto _ : state) {
    NeighbourBlur(200, 10, 5, 2);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CaptionMelt);

void BM_TunnelFrame(benchmark::State& state) {
  FreshGraphicsMachine();
  // Every point starts at the middle of the 320x200 picture, giving the first update a known path.
  for (PathPoint& p : TunnelPath) p = {160, 100};
  for (auto _ : state) {
    UpdateTunnelPath();
    DrawTunnel();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TunnelFrame);

void BM_BuildTorusBlock(benchmark::State& state) {
  FreshGraphicsMachine();
  // Allocated once, so the loop times the building alone.
  std::vector<int16_t> block(kTorusBlockWords);
  for (auto _ : state) {
    BuildTorusBlock(block);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildTorusBlock)->Unit(benchmark::kMillisecond);

}  // namespace
