// A 320x200 screen of palette indices and a 256-colour palette, the two things
// the show's data files hold, and the writers for both file formats.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kCanvasWidth = 320;
constexpr int kCanvasHeight = 200;

struct Canvas {
  std::array<uint8_t, kCanvasWidth * kCanvasHeight> pixels{};
};

// Colours on the DAC's 6-bit scale, 0..63.
struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Palette {
  std::array<Rgb, 256> entries{};
};

bool InsideCanvas(int x, int y);
int PixelAt(const Canvas& canvas, int x, int y);
// Points off the canvas are dropped, so shapes may run over the edge.
void PlotPixel(Canvas& canvas, int x, int y, int colour);
// A copper bar across the canvas: one colour a raster line from
// `firstColour` (darkest, at its edges) to `firstColour` + 7 (its middle).
void PaintCopperBar(Canvas& canvas, int middle, int halfHeight, int firstColour);

// a + (b - a) * step / steps, rounded to nearest in integers.
int Blend(int a, int b, int step, int steps);
Rgb BlendRgb(Rgb a, Rgb b, int step, int steps);
// Entries first..last run evenly from one colour to the other, both ends included.
void SetPaletteRamp(Palette& palette, int first, int last, Rgb from, Rgb to);

// The screen-memory dump: mark 0xFD, segment 0xA000, offset 0, length 64,000.
// Both writers throw std::runtime_error when the file cannot be written, and
// the palette writer refuses components outside 0..63.
void WritePictureFile(const std::string& path, const Canvas& canvas);
void WritePaletteFile(const std::string& path, const Palette& palette);
