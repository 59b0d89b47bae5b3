// The message to the people at the party, held on screen for ten seconds:
// a few lines of light text between two copper bars on a dark night sky.
#include "tools/integer_waves.h"
#include "tools/pictures.h"
#include "tools/shaded_letters.h"
#include "tools/starfield.h"

namespace {

// A figure beside a constant is the length of the colour range that starts there, so the stars' 33
// to 40 end just before the cyan bar at 41. The sky has to keep the lowest indices, because
// PaintStars takes every pixel from kStarColours up as occupied.
constexpr int kSkyColours = 1;    // 32
constexpr int kStarColours = 33;  // 8
constexpr int kCyanBar = 41;      // 8
constexpr int kMagentaBar = 49;   // 8
constexpr int kTextColours = 57;  // 16
constexpr int kShadow = 89;
constexpr int kGoldColours = 90;  // 16
constexpr int kLightTop = 106, kDarkBottom = 107, kOutline = 108;

Palette MakeMessagePalette() {
  Palette palette;
  // The two sky ramps share entry 20 and give it the same colour, so the gradient bends there
  // without a jump. The text and gold ramps are joined in the same way.
  SetPaletteRamp(palette, kSkyColours, kSkyColours + 19, {0, 0, 4}, {4, 0, 18});
  SetPaletteRamp(palette, kSkyColours + 19, kSkyColours + 31, {4, 0, 18}, {14, 0, 24});
  SetPaletteRamp(palette, kStarColours, kStarColours + 7, {10, 10, 20}, {63, 63, 63});
  SetPaletteRamp(palette, kCyanBar, kCyanBar + 5, {0, 6, 8}, {0, 52, 63});
  palette.entries[kCyanBar + 6] = {30, 60, 63};
  palette.entries[kCyanBar + 7] = {56, 63, 63};
  SetPaletteRamp(palette, kMagentaBar, kMagentaBar + 5, {7, 0, 8}, {56, 6, 63});
  palette.entries[kMagentaBar + 6] = {60, 34, 63};
  palette.entries[kMagentaBar + 7] = {63, 56, 63};
  SetPaletteRamp(palette, kTextColours, kTextColours + 7, {63, 63, 63}, {40, 56, 63});
  SetPaletteRamp(palette, kTextColours + 7, kTextColours + 15, {40, 56, 63}, {18, 36, 63});
  palette.entries[kShadow] = {0, 0, 2};
  SetPaletteRamp(palette, kGoldColours, kGoldColours + 7, {63, 63, 40}, {63, 44, 0});
  SetPaletteRamp(palette, kGoldColours + 7, kGoldColours + 15, {63, 44, 0}, {48, 16, 0});
  palette.entries[kLightTop] = {63, 63, 56};
  palette.entries[kDarkBottom] = {34, 8, 0};
  palette.entries[kOutline] = {4, 0, 8};
  return palette;
}

void PaintSky(Canvas& canvas) {
  // The level counts sixteenths of a colour step, from 0 in the top row to 31 * 16 = 496 in the
  // bottom row.
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x)
      PlotPixel(canvas, x, y, kSkyColours + DitherLevel(y * 31 * 16 / (kCanvasHeight - 1), x, y, 32));
}

// Stars keep clear of the lettering: a dot beside a letter reads as punctuation.
void PaintStars(Canvas& canvas) {
  // The copy is taken before the first star, so that stars, whose own indices also start at
  // kStarColours, don't drive later ones away.
  const Canvas lettered = canvas;
  const auto clear = [&](int x, int y) {
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx)
        if (InsideCanvas(x + dx, y + dy) && PixelAt(lettered, x + dx, y + dy) >= kStarColours) return false;
    return true;
  };
  SeededRandom random{0x51A7E11Du};
  // The 140 are tries: each place that clear refuses leaves one star fewer in the sky.
  ScatterStars(canvas, random,
               {140, 0, kCanvasHeight - 1, {8, [](int brightness) { return kStarColours + brightness; }}, clear});
}

void PaintHeading(Canvas& canvas, const char* text, int top) {
  const int scale = 4;
  const TextMask mask = GrowMask(MakeTextMask(text, scale, scale), 1);
  // GrowMask adds a row above and below the capitals, hence the 2. With it the last row gives
  // exactly 15 * 16, the end of the gold range.
  const int capHeight = kCapRows * scale + 2;
  const auto fill = [&](int x, int y) { return kGoldColours + DitherLevel(y * 15 * 16 / (capHeight - 1), x, y, 16); };
  PaintLetters(canvas, mask, CentredLeft(mask), top,
               BevelledLetters(fill, {.width = 1, .lightTop = kLightTop, .darkBottom = kDarkBottom}, {kOutline, 1},
                               {kShadow, 3}));
}

void PaintLine(Canvas& canvas, const char* text, int top) {
  // Each mask row takes the next text colour, and rows past 15 stay at the last one: row 18 gives
  // 57 + 15 = 72.
  const TextMask mask = MakeTextMask(text, 2, 2);
  PaintLetters(canvas, mask, CentredLeft(mask), top,
               PlainLetters([](int, int y) { return kTextColours + (y > 15 ? 15 : y); }, kShadow));
}

}  // namespace

PaintedPicture DrawMessagePicture() {
  PaintedPicture picture;
  picture.palette = MakeMessagePalette();
  Canvas& canvas = picture.canvas;
  PaintSky(canvas);
  PaintCopperBar(canvas, 9, 5, kCyanBar);
  PaintCopperBar(canvas, 190, 5, kMagentaBar);
  PaintHeading(canvas, "Hello KELMAR!", 22);
  PaintLine(canvas, "Greetings to everyone at", 66);
  PaintLine(canvas, "the KELMAR demo contest.", 86);
  PaintLine(canvas, "This is our first demo", 112);
  PaintLine(canvas, "ever - sit back, relax", 132);
  PaintLine(canvas, "and enjoy the show!", 152);
  // Stars come last because they avoid whatever already stands on the sky.
  PaintStars(canvas);
  return picture;
}
