// A recording's conversion of each changed frame to the Y'CbCr ffmpeg is
// fed, against its floor: one table lookup per sample written.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "machine/machine_observer.h"
#include "present/export/video_frame_yuv.h"

namespace {

struct BusyFrame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenBytes);
  std::vector<uint8_t> dac = std::vector<uint8_t>(768);
  std::vector<uint8_t> colours = std::vector<uint8_t>(768);
  std::vector<uint8_t> text = std::vector<uint8_t>(kTextScreenBytes);
  BusyFrame() {
    std::mt19937 random(7);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(random());
    for (size_t i = 0; i < dac.size(); ++i) {
      dac[i] = static_cast<uint8_t>(random() & 63);
      colours[i] = static_cast<uint8_t>((dac[i] * 255 + 31) / 63);
    }
  }
  Frame View() const {
    Frame f;
    f.mode = ScreenMode::Graphics;
    f.pixels = pixels.data();
    f.dac = dac.data();
    f.colours = colours.data();
    f.text = text.data();
    return f;
  }
};

void Convert(benchmark::State& state, VideoGeometry g) {
  const BusyFrame frame;
  const Frame view = frame.View();
  std::vector<uint8_t> yuv;
  for (auto _ : state) {
    VideoFrameYuv(view, g, &yuv);
    benchmark::DoNotOptimize(yuv.data());
    benchmark::ClobberMemory();
  }
}

void BM_VideoFrameYuvNative420(benchmark::State& state) { Convert(state, VideoGeometryFor(1)); }
BENCHMARK(BM_VideoFrameYuvNative420)->Unit(benchmark::kMicrosecond);

void BM_VideoFrameYuvNative444(benchmark::State& state) {
  VideoGeometry g = VideoGeometryFor(1);
  g.fullChroma = true;
  Convert(state, g);
}
BENCHMARK(BM_VideoFrameYuvNative444)->Unit(benchmark::kMicrosecond);

void BM_VideoFrameYuvScale3(benchmark::State& state) { Convert(state, VideoGeometryFor(3)); }
BENCHMARK(BM_VideoFrameYuvScale3)->Unit(benchmark::kMicrosecond);

void BM_VideoFrameYuv1080p(benchmark::State& state) { Convert(state, VideoGeometryForSize(1920, 1080)); }
BENCHMARK(BM_VideoFrameYuv1080p)->Unit(benchmark::kMicrosecond);

// The floor of a native frame: its samples, each one lookup in a table made
// once per frame (a luma per pixel; 4:2:0: a Cb and a Cr per 2x2, looked up
// from one pixel of the four; 4:4:4: a Cb and a Cr per pixel).
void LookupFloor(benchmark::State& state, bool fullChroma) {
  const BusyFrame frame;
  std::vector<uint8_t> out(kScreenBytes * 3);
  for (auto _ : state) {
    uint8_t y[256], u[256], v[256];
    for (int i = 0; i < 256; ++i) {
      const YuvColour c = Bt709(frame.colours[3 * i], frame.colours[3 * i + 1], frame.colours[3 * i + 2]);
      y[i] = c.y;
      u[i] = c.u;
      v[i] = c.v;
    }
    const uint8_t* p = frame.pixels.data();
    uint8_t* o = out.data();
    for (int i = 0; i < kScreenBytes; ++i) o[i] = y[p[i]];
    if (fullChroma) {
      for (int i = 0; i < kScreenBytes; ++i) o[kScreenBytes + i] = u[p[i]];
      for (int i = 0; i < kScreenBytes; ++i) o[2 * kScreenBytes + i] = v[p[i]];
    } else {
      for (int i = 0; i < kScreenBytes / 4; ++i) {
        const int at = (i / 160) * 640 + (i % 160) * 2;
        o[kScreenBytes + i] = u[p[at]];
        o[kScreenBytes + kScreenBytes / 4 + i] = v[p[at]];
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
void BM_LookupFloorNative420(benchmark::State& state) { LookupFloor(state, false); }
BENCHMARK(BM_LookupFloorNative420)->Unit(benchmark::kMicrosecond);
void BM_LookupFloorNative444(benchmark::State& state) { LookupFloor(state, true); }
BENCHMARK(BM_LookupFloorNative444)->Unit(benchmark::kMicrosecond);

}  // namespace
