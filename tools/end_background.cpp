// The background of the end credits: slow diagonal waves in the eight colours
// of the end palette, blue at the top left to violet at the bottom right. The
// credits text is OR-ed on top as colour 8, so nothing here may use bit 3.
#include "tools/integer_waves.h"
#include "tools/pictures.h"

namespace {

constexpr int kColours = 8;

// The picture's level at a pixel, in sixteenths of a colour step.
int Level(int x, int y) {
  const int slope = (x * 3 + y * 4) * (kColours - 1) * 16 / (319 * 3 + 199 * 4);
  // Two long, slow swells, one bent by the other, keep the ramp from looking
  // like a ruler-drawn gradient without ever getting busy behind the text.
  const int bend = WaveSine(y * 3) * 40 / kWaveOne;
  const int swell = WaveSine(x * 2 + y * 5 + bend) * 26 / kWaveOne + WaveSine(x * 4 - y * 3 + 200) * 12 / kWaveOne;
  return slope + swell;
}

}  // namespace

Canvas DrawEndBackground() {
  Canvas canvas;
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x) PlotPixel(canvas, x, y, DitherLevel(Level(x, y), x, y, kColours));
  return canvas;
}
