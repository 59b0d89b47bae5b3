/*
 * Writes an 8-bit PNG, either with a palette of 256 colours or in RGB. Both public functions only
 * build a list of row pointers into the caller's pixels, without copying them, and leave the file
 * to WritePng, which removes it again if a step fails after it was opened.
 */
#include "present/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/video_memory.h"

namespace {
// libpng reports errors by longjmp; everything that needs freeing lives
// outside the setjmp frame.
bool WritePng(const std::string& path, int width, int height, int colourType, const png_color* palette,
              const std::vector<png_const_bytep>& rows, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // A libpng error in the block below jumps back here with a nonzero value and so ends in the else
  // branch.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    // Frames are many and simple: fast compression keeps exports quick.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // Buffered bytes may reach the disk only here, so a full disk can show up as late as this.
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    *error = path + ": could not write the PNG (disk full?)";
    std::remove(path.c_str());
  }
  return ok;
}
}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, const uint8_t* colours, std::string* error) {
  png_color palette[256];
  // Three bytes a colour: entry 2 comes from bytes 6, 7 and 8.
  for (int i = 0; i < 256; ++i) palette[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
  std::vector<png_const_bytep> rows(kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) rows[y] = pixels + y * kScreenWidth;
  return WritePng(path, kScreenWidth, kScreenHeight, PNG_COLOR_TYPE_PALETTE, palette, rows, error);
}

bool WriteRgbPng(const std::string& path, const RgbImage& image, std::string* error) {
  std::vector<png_const_bytep> rows(image.height);
  // Widened before multiplying, so the offset is computed in size_t; row 2 of an image 720 wide
  // begins at byte 4320.
  for (int y = 0; y < image.height; ++y) rows[y] = image.rgb.data() + size_t(y) * image.width * 3;
  return WritePng(path, image.width, image.height, PNG_COLOR_TYPE_RGB, nullptr, rows, error);
}
