// make_icons DATDIR OUTDIR SIZE...: the program's icon, cut from the logo
// picture (the group's initial on its striped sky), as OUTDIR/SIZE/tarnwick2d.png
// for each size, and OUTDIR/window_icon.cpp, the same picture built into the
// program for the window.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/vga/dac_colours.h"
#include "present/common/image_resample.h"
#include "present/common/png_file.h"

namespace {
constexpr int kPictureWidth = 320, kPictureHeight = 200;
constexpr int kHeaderBytes = 7;
// The initial "M" with a little sky around it. The screen's pixels are 1.2
// times as tall as wide: 58 columns by 56 rows are drawn a little narrower than
// they were shown, so that the next letter stays out.
constexpr int kCropX = 12, kCropY = 29, kCropWidth = 58, kCropHeight = 56;
constexpr int kWindowIconSide = 64;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RgbImage CutIcon(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& palette) {
  if (picture.size() < kHeaderBytes + kPictureWidth * kPictureHeight || palette.size() < 768)
    throw std::runtime_error("the logo picture or its palette is too short");
  RgbImage crop;
  crop.width = kCropWidth;
  crop.height = kCropHeight;
  for (int y = kCropY; y < kCropY + kCropHeight; ++y) {
    for (int x = kCropX; x < kCropX + kCropWidth; ++x) {
      const uint8_t index = picture[kHeaderBytes + y * kPictureWidth + x];
      for (int c = 0; c < 3; ++c) crop.rgb.push_back(DacTo8Bit(palette[3 * index + c] & 63));
    }
  }
  return crop;
}

void WriteWindowIcon(const std::filesystem::path& path, const RgbImage& icon) {
  std::ofstream out(path);
  out << "// Made by make_icons from the logo picture; not edited by hand.\n"
         "#include \"present/window/module/window_icon.h\"\n\n"
         "const int kWindowIconSide = "
      << icon.width
      << ";\n"
         "const unsigned char kWindowIconRgb[] = {";
  for (size_t i = 0; i < icon.rgb.size(); ++i) out << (i % 24 == 0 ? "\n    " : " ") << int{icon.rgb[i]} << ",";
  out << "\n};\n";
  if (!out) throw std::runtime_error("cannot write " + path.string());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: make_icons DATDIR OUTDIR SIZE...\n";
    return 2;
  }
  try {
    const std::filesystem::path dat = argv[1], out = argv[2];
    const RgbImage icon = CutIcon(ReadFile(dat / "logo.bsv"), ReadFile(dat / "logo.pal"));
    for (int i = 3; i < argc; ++i) {
      const int side = std::atoi(argv[i]);
      if (side < 1 || side > 1024) throw std::runtime_error(std::string("bad icon size ") + argv[i]);
      std::filesystem::create_directories(out / argv[i]);
      std::string error;
      if (!WriteRgbPng((out / argv[i] / "tarnwick2d.png").string(), ResampleImage(icon, side, side), &error))
        throw std::runtime_error(error);
    }
    WriteWindowIcon(out / "window_icon.cpp", ResampleImage(icon, kWindowIconSide, kWindowIconSide));
  } catch (const std::exception& failure) {
    std::cerr << "make_icons: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
