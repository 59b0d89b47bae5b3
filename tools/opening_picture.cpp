// The opening: the group's name in chrome over a night sky and a chequered
// floor, all in grey, because this picture has no palette of its own.
#include "tools/integer_waves.h"
#include "tools/pictures.h"
#include "tools/shaded_letters.h"
#include "tools/starfield.h"

namespace {

constexpr int kHorizon = 132;

// A brightness in sixteenths of a grey step, dithered onto the ramp. Every
// grey covers four pixel values; any one of them shows the same.
int DitheredGrey(int sixteenths, int x, int y) { return DitherLevel(sixteenths, x, y, 64) * 4 + 1; }

int Grey(int level) { return level * 4 + 1; }

void PaintSky(Canvas& canvas) {
  for (int y = 0; y < kHorizon; ++y)
    for (int x = 0; x < kCanvasWidth; ++x)
      PlotPixel(canvas, x, y, DitheredGrey(y * y * 13 * 16 / (kHorizon * kHorizon), x, y));
  SeededRandom random;
  ScatterStars(canvas, random,
               {220, 0, kHorizon - 12, {48, [](int brightness) { return Grey(12 + brightness); }}, nullptr});
}

int FloorDivide(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void PaintFloor(Canvas& canvas) {
  const int depth = kCanvasHeight - 1 - kHorizon;
  for (int y = kHorizon + 1; y < kCanvasHeight; ++y) {
    const int d = y - kHorizon;
    const int z = 8192 / d;
    for (int x = 0; x < kCanvasWidth; ++x) {
      const int worldX = (x - 160) * z / 64;
      const bool light = ((FloorDivide(worldX, 96) + FloorDivide(z + 40, 96)) & 1) != 0;
      const int near = light ? 44 * 16 : 12 * 16;
      // Far tiles melt into the haze on the horizon, which also hides the
      // moire of tiles smaller than a pixel.
      const int haze = 14 * 16;
      const int weight = d * d;
      const int level = haze + (near - haze) * weight / (depth * depth);
      PlotPixel(canvas, x, y, DitheredGrey(level, x, y));
    }
  }
  for (int x = 0; x < kCanvasWidth; ++x) {
    PlotPixel(canvas, x, kHorizon, Grey(40));
    PlotPixel(canvas, x, kHorizon - 1, Grey(24));
  }
}

void PaintName(Canvas& canvas) {
  const int scale = 8;
  const TextMask mask = GrowMask(MakeTextMask("MORVEX", scale, scale + 1), 1);
  const int capHeight = kCapRows * (scale + 1) + 2;
  const int middle = capHeight * 9 / 16;
  LetterStyle style;
  // Chrome: a bright sky fading down to a hard horizon, then the dark ground
  // brightening again towards the bottom edge.
  style.fill = [&](int, int y) {
    if (y < middle) return Grey(62 - 34 * y / middle);
    return Grey(6 + 40 * (y - middle) / (capHeight - middle));
  };
  style.bevel = 2;
  style.lightTop = Grey(63);
  style.lightLeft = Grey(54);
  style.darkBottom = Grey(10);
  style.darkRight = Grey(18);
  style.outline = 0;
  style.outlineWidth = 2;
  style.shadow = [](int under) { return under / 3; };
  style.shadowDx = 6;
  style.shadowDy = 6;
  const int left = CentredLeft(mask);
  const int top = 24;
  PaintLetters(canvas, mask, left, top, style);
  const StarShades greys{64, [](int brightness) { return Grey(brightness); }};
  DrawSparkle(canvas, left + 3, top + 2, 18, greys);
  DrawSparkle(canvas, left + mask.width - 6, top + capHeight - 3, 10, greys);
}

void PaintPresents(Canvas& canvas) {
  const TextMask mask = MakeTextMask("presents", 3, 3);
  PaintLetters(canvas, mask, CentredLeft(mask), 98, PlainLetters([](int, int y) { return Grey(58 - y); }, Grey(1)));
}

}  // namespace

Canvas DrawOpeningPicture() {
  Canvas canvas;
  PaintSky(canvas);
  PaintFloor(canvas);
  PaintName(canvas);
  PaintPresents(canvas);
  return canvas;
}
