// fontsheet OUTDIR [SCALE]: pictures of the two fonts for a person to look at,
// all 256 codes in a 16x16 table, code 16 * row + column, each cell enlarged
// SCALE times (default 4) with a grey margin between cells:
// OUTDIR/font-8x8.png, the graphics mode's font, and OUTDIR/font-8x16.png,
// the text mode's, in its 9x16 cells as the text screen draws them (the
// ninth column included).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "fonts/font_8x8.h"
#include "machine/vga/video_memory.h"
#include "present/common/png_file.h"
#include "present/common/rgb_image.h"
#include "present/common/text_screen_image.h"

namespace {
constexpr int kMargin = 2;  // pixels of the sheet between cells, before enlarging
constexpr uint8_t kInk[3] = {0xFF, 0xFF, 0xFF};
constexpr uint8_t kPaper[3] = {0x00, 0x00, 0x00};
constexpr uint8_t kGap[3] = {0x50, 0x50, 0x60};

// A sheet for cells of width x height, `lit` telling each pixel of a code.
template <typename Lit>
RgbImage Sheet(int width, int height, int scale, Lit lit) {
  RgbImage image;
  image.width = (16 * (width + kMargin) + kMargin) * scale;
  image.height = (16 * (height + kMargin) + kMargin) * scale;
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const int sx = x / scale, sy = y / scale;
      const int cx = sx % (width + kMargin) - kMargin, cy = sy % (height + kMargin) - kMargin;
      const int column = sx / (width + kMargin), row = sy / (height + kMargin);
      const uint8_t* colour = kGap;
      if (cx >= 0 && cy >= 0 && column < 16 && row < 16) colour = lit(row * 16 + column, cx, cy) ? kInk : kPaper;
      uint8_t* pixel = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      pixel[0] = colour[0];
      pixel[1] = colour[1];
      pixel[2] = colour[2];
    }
  return image;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: fontsheet OUTDIR [SCALE]\n";
    return 2;
  }
  const int scale = argc == 3 ? std::atoi(argv[2]) : 4;
  if (scale < 1 || scale > 16) {
    std::cerr << "fontsheet: SCALE is 1..16\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code made;
  std::filesystem::create_directories(folder, made);

  const RgbImage graphics = Sheet(8, 8, scale,
                                  [](int code, int x, int y) { return (Font8x8[code][y] & (0x80 >> x)) != 0; });

  // The text font through the text screen's own drawing: the 256 codes in
  // the top-left 16x16 cells, white on black.
  std::array<uint8_t, kTextScreenBytes> screen{};
  for (int code = 0; code < 256; ++code) {
    const int at = 2 * ((code / 16) * kTextColumns + code % 16);
    screen[at] = static_cast<uint8_t>(code);
    screen[at + 1] = 0x0F;
  }
  const RgbImage text = RenderTextScreen(screen.data());
  const RgbImage textSheet = Sheet(9, 16, scale, [&](int code, int x, int y) {
    const size_t at = (static_cast<size_t>((code / 16) * 16 + y) * text.width + (code % 16) * 9 + x) * 3;
    return text.rgb[at] != 0;
  });

  std::string error;
  for (const auto& [name, image] : {std::pair{"font-8x8.png", &graphics}, std::pair{"font-8x16.png", &textSheet}}) {
    const std::string path = (folder / name).string();
    if (!WriteRgbPng(path, *image, &error)) {
      std::cerr << "fontsheet: " << path << ": " << error << "\n";
      return 1;
    }
    std::cout << path << "\n";
  }
  return 0;
}
