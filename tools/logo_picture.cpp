// The group's logo: sunset-coloured lettering over copper bars, mirrored in
// rippling water. The palette's upper half is a darker, bluer twin of the lower
// half, so the reflection is the picture above with 128 added to each pixel.
#include "tools/integer_waves.h"
#include "tools/pictures.h"
#include "tools/shaded_letters.h"
#include "tools/starfield.h"

namespace {

constexpr int kWaterLine = 140;
constexpr int kTwin = 128;

constexpr int kBarColours = 1;      // 7 hues of 8 shades
constexpr int kSkyColours = 57;     // 16 shades
constexpr int kLetterColours = 73;  // 32 shades
constexpr int kLightTop = 105, kLightLeft = 106, kDarkBottom = 107, kDarkRight = 108;
constexpr int kOutline = 109, kShadow = 110;
constexpr int kStarColours = 111;     // 8 shades
constexpr int kCaptionColours = 119;  // 8 shades

enum Hue { kRed, kOrange, kYellow, kGreen, kCyan, kBlue, kMagenta };

Palette MakeLogoPalette() {
  Palette palette;
  const Rgb hues[] = {{63, 10, 8}, {63, 38, 0}, {63, 63, 12}, {12, 60, 16}, {0, 52, 63}, {18, 24, 63}, {54, 8, 63}};
  for (int hue = 0; hue < 7; ++hue) {
    const int first = kBarColours + hue * 8;
    const Rgb full = hues[hue];
    const Rgb dark = {full.r / 8, full.g / 8, full.b / 8};
    SetPaletteRamp(palette, first, first + 5, dark, full);
    palette.entries[first + 6] = BlendRgb(full, {63, 63, 63}, 1, 3);
    palette.entries[first + 7] = BlendRgb(full, {63, 63, 63}, 2, 3);
  }
  SetPaletteRamp(palette, kSkyColours, kSkyColours + 9, {0, 0, 5}, {10, 0, 18});
  SetPaletteRamp(palette, kSkyColours + 9, kSkyColours + 15, {10, 0, 18}, {26, 4, 28});
  SetPaletteRamp(palette, kLetterColours, kLetterColours + 7, {63, 63, 50}, {63, 58, 10});
  SetPaletteRamp(palette, kLetterColours + 7, kLetterColours + 17, {63, 58, 10}, {63, 30, 0});
  SetPaletteRamp(palette, kLetterColours + 17, kLetterColours + 25, {63, 30, 0}, {56, 4, 8});
  SetPaletteRamp(palette, kLetterColours + 25, kLetterColours + 31, {56, 4, 8}, {40, 0, 34});
  palette.entries[kLightTop] = {63, 63, 63};
  palette.entries[kLightLeft] = {63, 61, 44};
  palette.entries[kDarkBottom] = {22, 0, 16};
  palette.entries[kDarkRight] = {34, 4, 22};
  palette.entries[kOutline] = {4, 0, 10};
  palette.entries[kShadow] = {1, 0, 4};
  SetPaletteRamp(palette, kStarColours, kStarColours + 7, {10, 10, 18}, {63, 63, 63});
  SetPaletteRamp(palette, kCaptionColours, kCaptionColours + 8, {52, 63, 63}, {16, 36, 63});
  // Water: the same colours at half strength, pulled towards blue.
  for (int i = 0; i < kTwin; ++i) {
    const Rgb dry = palette.entries[i];
    palette.entries[kTwin + i] = {dry.r * 2 / 5, dry.g / 2, dry.b * 3 / 5 + 8};
  }
  return palette;
}

void PaintSky(Canvas& canvas) {
  for (int y = 0; y < kWaterLine; ++y)
    for (int x = 0; x < kCanvasWidth; ++x)
      PlotPixel(canvas, x, y, kSkyColours + DitherLevel(y * 15 * 16 / (kWaterLine - 1), x, y, 16));
  SeededRandom random;
  ScatterStars(canvas, random, {90, 0, 90, {8, [](int brightness) { return kStarColours + brightness; }}, nullptr});
}

void PaintBar(Canvas& canvas, int middle, int halfHeight, Hue hue) {
  PaintCopperBar(canvas, middle, halfHeight, kBarColours + hue * 8);
}

void PaintName(Canvas& canvas) {
  const int scale = 8;
  // Grown by a pixel all round: thicker strokes leave room for the gradient
  // between the bevels.
  const TextMask mask = GrowMask(MakeTextMask("MORVEX", scale, scale + 1), 1);
  const int capHeight = kCapRows * (scale + 1) + 2;
  const auto fill = [&](int x, int y) { return kLetterColours + DitherLevel(y * 31 * 16 / (capHeight - 1), x, y, 32); };
  PaintLetters(canvas, mask, CentredLeft(mask), 34,
               BevelledLetters(fill, {3, kLightTop, kLightLeft, kDarkBottom, kDarkRight}, {kOutline, 2}, {kShadow, 5}));
}

void PaintCaption(Canvas& canvas) {
  const TextMask mask = MakeTextMask("the new demo coding group", 2, 2);
  PaintLetters(canvas, mask, CentredLeft(mask), 110,
               PlainLetters([](int, int y) { return kCaptionColours + y / 2; }, kOutline));
}

// Each water line shows a line further up the picture, squeezed by half and
// pushed sideways by a ripple that grows towards the viewer.
void PaintReflection(Canvas& canvas) {
  for (int x = 0; x < kCanvasWidth; ++x) PlotPixel(canvas, x, kWaterLine, kBarColours + kCyan * 8 + 6);
  for (int y = kWaterLine + 1; y < kCanvasHeight; ++y) {
    const int depth = y - kWaterLine;
    const int source = kWaterLine - 1 - depth * 2;
    const int swing = WaveSine(depth * 90) * (1 + depth / 20) / kWaveOne;
    for (int x = 0; x < kCanvasWidth; ++x) {
      int from = x + swing;
      if (from < 0) from = 0;
      if (from >= kCanvasWidth) from = kCanvasWidth - 1;
      PlotPixel(canvas, x, y, kTwin + PixelAt(canvas, from, source));
    }
  }
}

}  // namespace

PaintedPicture DrawLogoPicture() {
  PaintedPicture picture;
  picture.palette = MakeLogoPalette();
  Canvas& canvas = picture.canvas;
  PaintSky(canvas);
  PaintBar(canvas, 20, 6, kBlue);
  PaintBar(canvas, 46, 7, kCyan);
  PaintBar(canvas, 72, 7, kMagenta);
  PaintBar(canvas, 98, 5, kOrange);
  PaintBar(canvas, 133, 4, kRed);
  PaintName(canvas);
  PaintCaption(canvas);
  PaintReflection(canvas);
  return picture;
}
