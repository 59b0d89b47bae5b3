// The tunnel: circles drawn from the nearest ring inward over whatever the
// last frame left, each ring one step further along a wandering path.
#include "scenes/tunnel_scene.h"

#include <array>
#include <cstddef>

#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/keyboard/keyboard.h"
#include "machine/runtime/numbers.h"
#include "palette/fades.h"

PathPoint TunnelPath[101];

namespace {
constexpr int kFarthest = 100;
constexpr float kTunnelSeconds = 10;
constexpr int kBackground = 50;  // the nearest ring's colour
}  // namespace

void UpdateTunnelPath() {
  for (int i = 0; i < kFarthest; ++i) TunnelPath[i] = TunnelPath[i + 1];
  const PathPoint p = TunnelPath[kFarthest - 1];
  // Halfway between the jittered far point and the screen centre; the x draw
  // comes before the y draw, and halves go to the even neighbour.
  TunnelPath[kFarthest].x = RoundToInteger((p.x + Floor(static_cast<long double>(Random()) * 10) - 4 + 160) / 2);
  TunnelPath[kFarthest].y = RoundToInteger((p.y + Floor(static_cast<long double>(Random()) * 10) - 4 + 100) / 2);
}

namespace {
struct Ring {
  int16_t point;  // index into TunnelPath
  float radius;
  int16_t colour;
};

// A floating counter: the colour 50 - i / 2 has halves at odd i, which
// round to even. The counter takes the same 101 values every frame, so the
// rings are worked out once, with the same sums.
const std::array<Ring, kFarthest + 1>& Rings() {
  static const auto rings = [] {
    std::array<Ring, kFarthest + 1> r;
    size_t n = 0;
    for (float i = 0; i <= kFarthest; i += 1)
      r[n++] = {RoundToInteger(i), kFarthest - i, RoundToInteger(50 - static_cast<long double>(i) / 2)};
    return r;
  }();
  return rings;
}
}  // namespace

void DrawTunnel() {
  for (const Ring& ring : Rings()) {
    const PathPoint centre = TunnelPath[ring.point];
    DrawCircle(centre.x, centre.y, ring.radius, ring.colour);
  }
}

void TunnelScene() {
  for (PathPoint& point : TunnelPath) {
    point.x = RoundToInteger(Floor(static_cast<long double>(Random()) * 2) + 159);
    point.y = RoundToInteger(Floor(static_cast<long double>(Random()) * 2) + 99);
  }
  for (int i = 0; i < 64; ++i)
    SetDacColour(static_cast<int16_t>(i), static_cast<int16_t>(i), static_cast<int16_t>(i), static_cast<int16_t>(i));

  // The fill stops at any colour-50 outline the previous picture left, so
  // what it shuts off keeps its old colours.
  FloodFill(0, 0, kBackground, kBackground);
  SetTextColour(63);
  SetTextCursor(1, 1);
  PrintText("                                        ", true);
  SetTextCursor(1, 1);
  PrintText("Yeah, a tunnel! 3D? No way! :)", false);

  const float t = ReadClock();
  while (!ClockPassed(t, kTunnelSeconds)) {
    ReadKey();  // takes one pending key press and ignores it
    UpdateTunnelPath();
    DrawTunnel();
    WaitRetrace();
  }
}
