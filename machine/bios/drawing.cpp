// Pixel-level drawing of the graphics mode: pixels, circles, fills, boxes.
#include <algorithm>
#include <vector>

#include "machine/bios/screen_services.h"
#include "machine/runtime/error_report.h"
#include "machine/runtime/numbers.h"

namespace {
// A drawing colour of -1 stands for the text colour; any other counts modulo
// 256, negative ones too (-2 is 254).
uint8_t DrawingColour(int colour) { return static_cast<uint8_t>(colour == -1 ? TextColour : colour); }

void Plot(int x, int y, uint8_t colour) {
  if (OnScreen(x, y)) VideoMemory[y * kScreenWidth + x] = colour;
}
void PlotOnScreen(int x, int y, uint8_t colour) { VideoMemory[y * kScreenWidth + x] = colour; }

// Mode 13h pixels are taller than wide (5:6); the circle's vertical radius
// is scaled by 214/256 so it looks round on a 4:3 screen.
int Aspect(int v) { return (214 * v + 128) >> 8; }  // v >= 0: a shift divides

// The midpoint circle, eight octants at a time.
template <void (*PlotPoint)(int, int, uint8_t)>
void CirclePoints(int x, int y, int r, uint8_t c) {
  int u = 0, v = r, d = 1 - r;
  for (;;) {
    const int su = Aspect(u), sv = Aspect(v);
    PlotPoint(x + u, y + sv, c);
    PlotPoint(x - u, y + sv, c);
    PlotPoint(x + u, y - sv, c);
    PlotPoint(x - u, y - sv, c);
    PlotPoint(x + v, y + su, c);
    PlotPoint(x - v, y + su, c);
    PlotPoint(x + v, y - su, c);
    PlotPoint(x - v, y - su, c);
    if (u >= v) break;
    // Either step, chosen without a branch: the choice follows no pattern.
    const bool inward = d >= 0;
    d += inward ? 2 * (u - v) + 5 : 2 * u + 3;
    v -= inward;
    ++u;
  }
}
}  // namespace

void SetPixel(int x, int y, int colour) {
  if (OnScreen(x, y)) VideoMemory[y * kScreenWidth + x] = static_cast<uint8_t>(colour);
}

int GetPixel(int x, int y) { return OnScreen(x, y) ? VideoMemory[y * kScreenWidth + x] : -1; }

void DrawCircle(int x, int y, float radius, int colour) {
  // Only the circle checks its colour: the run-time refuses one below -1.
  if (colour < -1) FatalError("Illegal function call", 0x0110);
  const uint8_t c = DrawingColour(colour);
  if (radius < 0) FatalError("Illegal function call", 0x0112);
  const int r = RoundToInteger(radius);  // "Overflow" past 32767
  // Every point lies within r across and Aspect(r) <= r up and down: when
  // that box is on the screen, no point needs a test of its own.
  if (OnScreen(x - r, y - Aspect(r)) && OnScreen(x + r, y + Aspect(r))) {
    CirclePoints<PlotOnScreen>(x, y, r, c);
  } else {
    CirclePoints<Plot>(x, y, r, c);
  }
}

namespace {
// Scanline fill from (x, y). With a visited map, filled pixels are marked in
// it; without one (fill colour = border colour) they stop the spread
// themselves, and each test is a single compare.
template <bool kVisitedMap>
void ScanlineFill(int x, int y, uint8_t f, uint8_t b) {
  std::vector<uint8_t> visited(kVisitedMap ? kScreenBytes : 0, 0);
  auto open = [&](int i) { return VideoMemory[i] != b && (!kVisitedMap || !visited[i]); };
  std::vector<std::pair<int, int>> seeds{{x, y}};
  while (!seeds.empty()) {
    auto [sx, sy] = seeds.back();
    seeds.pop_back();
    const int row = sy * kScreenWidth;
    if (!open(row + sx)) continue;
    int left = sx, right = sx;
    while (left > 0 && open(row + left - 1)) --left;
    while (right < kScreenWidth - 1 && open(row + right + 1)) ++right;
    for (int px = left; px <= right; ++px) {
      VideoMemory[row + px] = f;
      if constexpr (kVisitedMap) visited[row + px] = 1;
    }
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= kScreenHeight) continue;
      const int next = ny * kScreenWidth;
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        const bool o = open(next + px);
        if (o && !inRun) seeds.emplace_back(px, ny);
        inRun = o;
      }
    }
  }
}
}  // namespace

void FloodFill(int x, int y, int fill, int border) {
  const uint8_t f = DrawingColour(fill);
  const uint8_t b = border == -1 ? f : DrawingColour(border);
  if (!OnScreen(x, y) || VideoMemory[y * kScreenWidth + x] == b) return;
  if (f == b) {
    ScanlineFill<false>(x, y, f, b);
  } else {
    ScanlineFill<true>(x, y, f, b);
  }
}

void FillBox(int x1, int y1, int x2, int y2, int colour) {
  const uint8_t c = DrawingColour(colour);
  const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) VideoMemory[y * kScreenWidth + x] = c;
}
