/*
 * Paints into a palette-index canvas, builds colour ramps and saves both as binary files. Drawing
 * goes through one bounds-checked plot, so shapes are clipped pixel by pixel. Both writers
 * assemble the whole file in memory before a shared helper opens the path.
 */
#include "tools/canvas.h"

#include <fstream>
#include <stdexcept>
#include <vector>

bool InsideCanvas(int x, int y) { return x >= 0 && x < kCanvasWidth && y >= 0 && y < kCanvasHeight; }

// Does no bounds check: x = 320 on row 0 would read the first pixel of row 1.
int PixelAt(const Canvas& canvas, int x, int y) { return canvas.pixels[y * kCanvasWidth + x]; }

void PlotPixel(Canvas& canvas, int x, int y, int colour) {
  if (InsideCanvas(x, y)) canvas.pixels[y * kCanvasWidth + x] = static_cast<uint8_t>(colour);
}

void PaintCopperBar(Canvas& canvas, int middle, int halfHeight, int firstColour) {
  for (int y = middle - halfHeight; y <= middle + halfHeight; ++y) {
    const int distance = y < middle ? middle - y : y - middle;
    // Dividing by halfHeight + 1 keeps the shade within 0..7; a halfHeight of 3 gives 7, 5, 3, 1
    // from the middle outwards.
    const int shade = 7 - distance * 8 / (halfHeight + 1);
    for (int x = 0; x < kCanvasWidth; ++x) PlotPixel(canvas, x, y, firstColour + shade);
  }
}

int Blend(int a, int b, int step, int steps) {
  // A ramp of a single entry has no steps; it takes the first colour instead of dividing by zero.
  if (steps == 0) return a;
  const int scaled = (b - a) * step;
  // Round half away from zero so a ramp is symmetric whichever way it runs.
  const int rounded = scaled >= 0 ? (2 * scaled + steps) / (2 * steps) : -((-2 * scaled + steps) / (2 * steps));
  return a + rounded;
}

Rgb BlendRgb(Rgb a, Rgb b, int step, int steps) {
  return {Blend(a.r, b.r, step, steps), Blend(a.g, b.g, step, steps), Blend(a.b, b.b, step, steps)};
}

void SetPaletteRamp(Palette& palette, int first, int last, Rgb from, Rgb to) {
  for (int i = first; i <= last; ++i) palette.entries[i] = BlendRgb(from, to, i - first, last - first);
}

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check below also catches errors that appear only then.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WritePictureFile(const std::string& path, const Canvas& canvas) {
  const int length = kCanvasWidth * kCanvasHeight;
  // The length goes low byte first: 64,000 is 0xFA00, stored as 00 FA.
  std::vector<uint8_t> bytes = {
      0xFD, 0x00, 0xA0, 0x00, 0x00, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
  bytes.insert(bytes.end(), canvas.pixels.begin(), canvas.pixels.end());
  WriteBytes(path, bytes);
}

void WritePaletteFile(const std::string& path, const Palette& palette) {
  std::vector<uint8_t> bytes;
  for (const Rgb& entry : palette.entries) {
    for (int component : {entry.r, entry.g, entry.b}) {
      // Thrown before the file is opened, so a bad palette leaves an existing file untouched.
      if (component < 0 || component > 63) throw std::runtime_error(path + ": colour component outside 0..63");
      bytes.push_back(static_cast<uint8_t>(component));
    }
  }
  WriteBytes(path, bytes);
}
