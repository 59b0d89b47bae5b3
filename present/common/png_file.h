// Writing frames as PNG files through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "present/common/rgb_image.h"

// A 320x200 frame as an 8-bit indexed PNG; colours holds the 256 palette
// entries as 8-bit R, G, B.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, const uint8_t* colours, std::string* error);
bool WriteRgbPng(const std::string& path, const RgbImage& image, std::string* error);

// `png`, an indexed picture as PngEncoder makes it, with the palette
// `colours` (256 entries of 8-bit R, G, B) in place of its own: the same
// bytes but for the palette's chunk, which is what the encoder would make of
// the same pixels with that palette, for a fraction of the work. False, and
// nothing in *out, if `png` has no 256-colour palette right after its header.
bool ReplacePngPalette(const std::vector<uint8_t>& png, const uint8_t* colours, std::vector<uint8_t>* out);

// PNG files in memory, one after another. The encoder keeps its working
// memory between images: an export makes thousands of them, each asking for
// the same blocks, which would otherwise be fetched from the system and
// cleared anew every time. One encoder per thread.
class PngEncoder {
 public:
  PngEncoder() = default;
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;
  ~PngEncoder();

  // The whole file into *out; false only when libpng fails.
  bool Indexed(const uint8_t* pixels, const uint8_t* colours, std::vector<uint8_t>* out);
  bool Rgb(const RgbImage& image, std::vector<uint8_t>* out);

 private:
  struct Block {
    size_t size;
    void* memory;
    bool inUse;
  };
  // What libpng is given of a picture: its size, the kind of its pixels
  // (PNG_COLOR_TYPE_...), 256 colours for an indexed one, a pointer a row.
  struct Picture {
    int width = 0;
    int height = 0;
    int colourType = 0;
    const void* palette = nullptr;
    const uint8_t* const* rows = nullptr;
  };
  bool Encode(const Picture& picture, std::vector<uint8_t>* out);
  static void* Allocate(void* png, size_t size);
  static void Release(void* png, void* memory);

  std::vector<Block> blocks_;
};
