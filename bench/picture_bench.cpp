// The window's CPU drawing of one frame at 1280x960: the sharp enlargement
// alone, and with the CRT look over it. Their ratio is what --look=crt adds
// to the window's cost without a graphics processor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "present/common/crt_look.h"
#include "present/common/sharp_scaler.h"

namespace {
constexpr int kWidth = 1280, kHeight = 960;

std::vector<uint32_t> SourcePicture() {
  std::vector<uint32_t> source(320 * 200);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8 & 0xFFFFFF);
  return source;
}

void BM_SharpPicture(benchmark::State& state) {
  const std::vector<uint32_t> source = SourcePicture();
  std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
  SharpScaler scaler;
  for (auto _ : state) {
    scaler.Scale(source.data(), 320, 200, {out.data(), kWidth, kWidth, kHeight});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SharpPicture);

void BM_CrtPicture(benchmark::State& state) {
  const std::vector<uint32_t> source = SourcePicture();
  std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
  SharpScaler scaler;
  CrtFilter crt;
  for (auto _ : state) {
    scaler.Scale(source.data(), 320, 200, {out.data(), kWidth, kWidth, kHeight});
    crt.Apply({out.data(), kWidth, kWidth, kHeight}, 320, 200);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrtPicture);
}  // namespace
