// The credits picture: the demo's title in chrome over a slow plasma, and a
// smoked-glass panel naming who made it. The panel is the plasma seen through
// darker twins of its colours, so it needs no pixels of its own.
#include "tools/integer_waves.h"
#include "tools/pictures.h"
#include "tools/shaded_letters.h"

namespace {

constexpr int kPlasmaColours = 1;    // 64, a closed loop
// The glass colours fill 65 to 128, right behind the plasma's 1 to 64. A smaller offset would
// overwrite plasma colours, and a larger one would run into the chrome ramp at 129.
constexpr int kGlass = 64;           // plasma colour + kGlass is the same seen through the panel
constexpr int kChromeColours = 129;  // 32
constexpr int kLightTop = 161, kLightLeft = 162, kDarkBottom = 163, kDarkRight = 164;
constexpr int kOutline = 165, kShadow = 166;
constexpr int kGoldColours = 167;   // 16
constexpr int kWhiteColours = 183;  // 8
constexpr int kBlueColours = 191;   // 8
constexpr int kRimLight = 199, kRimDark = 200;

// Both ends are inclusive, so the panel is 300 columns by 128 rows.
constexpr int kPanelLeft = 10, kPanelTop = 64, kPanelRight = 309, kPanelBottom = 191;

Palette MakeCreditsPalette() {
  Palette palette;
  // The plasma loop: purple, teal, deep blue, wine and back to purple.
  const Rgb stops[] = {{16, 0, 24}, {0, 16, 24}, {4, 6, 30}, {24, 2, 16}, {16, 0, 24}};
  // Each part stops at 15/16 of the way, because the next part writes the next stop itself. The
  // last stop repeats the first, so entry 63 runs on into entry 0 without a seam.
  for (int part = 0; part < 4; ++part)
    for (int i = 0; i < 16; ++i)
      palette.entries[kPlasmaColours + part * 16 + i] = BlendRgb(stops[part], stops[part + 1], i, 16);
  for (int i = 0; i < 64; ++i) {
    const Rgb clear = palette.entries[kPlasmaColours + i];
    // Blue keeps 4/10 where red and green keep 3/10, which gives the glass a cold tint: {16, 0,
    // 24} becomes {4, 0, 9}.
    palette.entries[kPlasmaColours + kGlass + i] = {clear.r * 3 / 10, clear.g * 3 / 10, clear.b * 4 / 10};
  }
  SetPaletteRamp(palette, kChromeColours, kChromeColours + 15, {63, 63, 63}, {8, 22, 50});
  // This half starts dark right after the first half's end in mid blue, and that jump is the
  // horizon line of the chrome.
  SetPaletteRamp(palette, kChromeColours + 16, kChromeColours + 31, {26, 10, 2}, {63, 54, 34});
  palette.entries[kLightTop] = {63, 63, 63};
  palette.entries[kLightLeft] = {48, 58, 63};
  palette.entries[kDarkBottom] = {2, 4, 18};
  palette.entries[kDarkRight] = {8, 12, 30};
  palette.entries[kOutline] = {0, 0, 6};
  palette.entries[kShadow] = {0, 0, 3};
  SetPaletteRamp(palette, kGoldColours, kGoldColours + 7, {63, 63, 40}, {63, 44, 0});
  // Both gold ramps write entry 7 with the same colour, so the bend between them doesn't show.
  SetPaletteRamp(palette, kGoldColours + 7, kGoldColours + 15, {63, 44, 0}, {46, 14, 0});
  SetPaletteRamp(palette, kWhiteColours, kWhiteColours + 7, {63, 63, 63}, {38, 46, 63});
  SetPaletteRamp(palette, kBlueColours, kBlueColours + 7, {40, 52, 63}, {20, 30, 54});
  palette.entries[kRimLight] = {36, 44, 63};
  palette.entries[kRimDark] = {6, 8, 22};
  return palette;
}

// Four sine waves, one of them around a centre off the screen, summed and
// read as a place on the colour loop.
int PlasmaIndex(int x, int y) {
  const int dx = x - 250, dy = y - 40;
  const int sum = WaveSine(x * 5) + WaveSine(y * 7 + 100) + WaveSine((x + y) * 3 + 300) +
                  WaveSine(SquareRoot(dx * dx + dy * dy) * 9);
  // A sum of 8192 is one trip round the loop, so the four waves together reach two trips either
  // way. The remainder of a negative number is negative in C++, hence the second step: a sum of
  // -8960 gives -70, then -6, then 58.
  return (sum * 64 / (2 * kWaveOne) % 64 + 64) % 64;
}

void PaintPlasma(Canvas& canvas) {
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x) PlotPixel(canvas, x, y, kPlasmaColours + PlasmaIndex(x, y));
}

void PaintPanel(Canvas& canvas) {
  // This adds to whatever index is there, so it must run once, on bare plasma. Over letters, or a
  // second time, it would land in unrelated palette ranges. The rim comes afterwards so that it
  // isn't shifted as well.
  for (int y = kPanelTop; y <= kPanelBottom; ++y)
    for (int x = kPanelLeft; x <= kPanelRight; ++x) PlotPixel(canvas, x, y, PixelAt(canvas, x, y) + kGlass);
  for (int x = kPanelLeft; x <= kPanelRight; ++x) {
    PlotPixel(canvas, x, kPanelTop, kRimLight);
    PlotPixel(canvas, x, kPanelBottom, kRimDark);
  }
  for (int y = kPanelTop; y <= kPanelBottom; ++y) {
    PlotPixel(canvas, kPanelLeft, y, kRimLight);
    PlotPixel(canvas, kPanelRight, y, kRimDark);
  }
}

void PaintTitle(Canvas& canvas) {
  const int scaleX = 4, scaleY = 7;
  const TextMask mask = GrowMask(MakeTextMask("TARNWICK 2D", scaleX, scaleY), 1);
  // Seven rows of 7 pixels plus the pixel grown above and below make 51, so the horizon falls at
  // row 25.
  const int capHeight = kCapRows * scaleY + 2;
  const int middle = capHeight / 2;
  const auto fill = [&](int x, int y) {
    // Levels are passed in sixteenths, so 15 * 16 stands for the last of the 16 shades. Row 24
    // gives 230, which dithers between shades 14 and 15.
    if (y < middle) return kChromeColours + DitherLevel(y * 15 * 16 / middle, x, y, 16);
    return kChromeColours + 16 + DitherLevel((y - middle) * 15 * 16 / (capHeight - middle), x, y, 16);
  };
  PaintLetters(canvas, mask, CentredLeft(mask), 6,
               BevelledLetters(fill, {2, kLightTop, kLightLeft, kDarkBottom, kDarkRight}, {kOutline, 2}, {kShadow, 4}));
}

void PaintLine(Canvas& canvas, const char* text, int top, int firstColour) {
  const TextMask mask = MakeTextMask(text, 2, 2);
  // Capitals cover rows 0 to 13 and use shades 0 to 6, two rows each. The tails below them all
  // take shade 7, since row 16 halved would already be 8, past the end of the ramp.
  PaintLetters(canvas, mask, CentredLeft(mask), top,
               PlainLetters([firstColour](int, int y) { return firstColour + (y > 13 ? 7 : y / 2); }, kShadow));
}

void PaintName(Canvas& canvas) {
  const TextMask mask = GrowMask(MakeTextMask("Brindlecrow", 4, 4), 1);
  const int capHeight = kCapRows * 4 + 2;
  // Dividing by capHeight - 1 makes the bottom row of the capitals, 29, reach shade 15 exactly.
  const auto fill = [&](int x, int y) { return kGoldColours + DitherLevel(y * 15 * 16 / (capHeight - 1), x, y, 16); };
  PaintLetters(canvas, mask, CentredLeft(mask), 117,
               BevelledLetters(fill, {.width = 1, .lightTop = kGoldColours, .darkBottom = kGoldColours + 15},
                               {kOutline, 1}, {kShadow, 3}));
}

}  // namespace

PaintedPicture DrawCreditsPicture() {
  PaintedPicture picture;
  picture.palette = MakeCreditsPalette();
  Canvas& canvas = picture.canvas;
  // The order matters: the panel needs the plasma under it, and the letters must come after both
  // so that their colours stay unshifted.
  PaintPlasma(canvas);
  PaintPanel(canvas);
  PaintTitle(canvas);
  PaintLine(canvas, "a Morvex production", 74, kWhiteColours);
  PaintLine(canvas, "code & graphics by", 98, kBlueColours);
  PaintName(canvas);
  PaintLine(canvas, "aka Tavo", 150, kBlueColours);
  PaintLine(canvas, "KELMAR demo contest", 171, kWhiteColours);
  return picture;
}
