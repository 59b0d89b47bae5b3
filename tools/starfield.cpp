/*
 * Draws skies of random stars and single sparkles, in both cases working out a brightness and
 * letting StarShades turn it into a colour.
 */
#include "tools/starfield.h"

void ScatterStars(Canvas& canvas, SeededRandom& random, const StarSky& sky) {
  const int levels = sky.shades.levels;
  const auto& colourOf = sky.shades.colourOf;
  for (int i = 0; i < sky.count; ++i) {
    const int x = random.Below(kCanvasWidth);
    const int y = sky.top + random.Below(sky.bottom - sky.top + 1);
    // Mostly faint stars: the square of a uniform number leans to the dark end.
    const int pick = random.Below(levels);
    // Of 8 levels, picks 0 to 2 give 0, pick 5 gives 25 / 7 = 3 and pick 7 gives 7. The division
    // needs at least two levels.
    const int brightness = pick * pick / (levels - 1);
    // This draw has to come before clear is asked, so that a refused star uses up the same random
    // numbers as a drawn one.
    const bool cross = brightness == levels - 1 && random.Below(3) == 0;
    if (sky.clear && !sky.clear(x, y)) continue;
    PlotPixel(canvas, x, y, colourOf(brightness));
    if (cross) {
      const int arm = colourOf(levels / 2);
      PlotPixel(canvas, x - 1, y, arm);
      PlotPixel(canvas, x + 1, y, arm);
      PlotPixel(canvas, x, y - 1, arm);
      PlotPixel(canvas, x, y + 1, arm);
    }
  }
}

void DrawSparkle(Canvas& canvas, int x, int y, int length, const StarShades& shades) {
  const int levels = shades.levels;
  const auto& colourOf = shades.colourOf;
  for (int k = length; k >= 1; --k) {
    // The tip gets 0 and the ray brightens inwards: with 64 levels and length 18, k = 9 gives 63 *
    // 9 / 18 = 31.
    const int brightness = (levels - 1) * (length - k) / length;
    PlotPixel(canvas, x - k, y, colourOf(brightness));
    PlotPixel(canvas, x + k, y, colourOf(brightness));
    // Shorter vertical rays, as a lens flare on a wide screen looked.
    if (2 * k <= length) {
      PlotPixel(canvas, x, y - k, colourOf(brightness));
      PlotPixel(canvas, x, y + k, colourOf(brightness));
    }
  }
  PlotPixel(canvas, x, y, colourOf(levels - 1));
}
