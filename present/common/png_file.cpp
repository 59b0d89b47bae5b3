/*
 * Turns pixels into PNG bytes in memory and, for the two Write functions, saves those bytes under
 * a path. Indexed and RGB pictures are both reduced to a Picture of row pointers and go through
 * Encode, where libpng calls back into this code for output, errors and memory. The encoder's
 * block list outlives each image, so the next image of the same shape finds its blocks waiting.
 * ReplacePngPalette needs no libpng: it patches the bytes of a finished file.
 */
#include "present/common/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/vga/video_memory.h"
#include "present/common/crc32.h"

namespace {
// libpng hands the finished bytes here, a few kilobytes at a time.
void Append(png_structp png, png_bytep data, size_t size) {
  // The pointer is the vector that Encode gave to png_set_write_fn.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// The bytes go to memory, so there is nothing to flush. A null in its place would make libpng fall
// back on its own flush, which takes the vector for a FILE.
void NoFlush(png_structp) {}

// libpng's own report would be a second line on stderr, in its own words;
// the caller says what failed, once.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Kept before fclose, which may set errno itself.
  const int writeError = written ? 0 : errno;
  // fclose comes first in the condition so that the file is closed after a short write too.
  // Buffered bytes may reach the disk only here, so its result counts as much as fwrite's.
  if (std::fclose(file) != 0 || !written) {
    *error = path + ": could not write the PNG: " + std::strerror(writeError != 0 ? writeError : errno);
    // A truncated picture is not left behind under the final name.
    std::remove(path.c_str());
    return false;
  }
  return true;
}
}  // namespace

PngEncoder::~PngEncoder() {
  for (const Block& b : blocks_) std::free(b.memory);
}

void* PngEncoder::Allocate(void* png, size_t size) {
  auto* self = static_cast<PngEncoder*>(png_get_mem_ptr(static_cast<png_structp>(png)));
  // Only an exact size matches: a free block of 1000 bytes does not serve a request for 900.
  // Images of one shape ask for the same sizes again, so the list stops growing after the first
  // few.
  for (Block& b : self->blocks_) {
    if (!b.inUse && b.size == size) {
      b.inUse = true;
      return b.memory;
    }
  }
  void* memory = std::malloc(size);
  if (memory != nullptr) self->blocks_.push_back({size, memory, true});
  return memory;
}

// The block is only marked free and stays on the list for a later Allocate; the destructor gives
// it back to the system.
void PngEncoder::Release(void* png, void* memory) {
  if (memory == nullptr) return;
  auto* self = static_cast<PngEncoder*>(png_get_mem_ptr(static_cast<png_structp>(png)));
  for (Block& b : self->blocks_) {
    if (b.memory == memory) {
      b.inUse = false;
      return;
    }
  }
  std::free(memory);
}

// libpng reports errors by longjmp; nothing in here needs a destructor.
bool PngEncoder::Encode(const Picture& picture, std::vector<uint8_t>* out) {
  out->clear();
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning, this,
                                              reinterpret_cast<png_malloc_ptr>(&Allocate),
                                              reinterpret_cast<png_free_ptr>(&Release));
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // setjmp returns 0 at first; an error inside libpng jumps back here with 1, which leads to the
  // else branch. Either way the structs are destroyed below.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, out, &Append, &NoFlush);
    // Frames are many and simple: fast compression keeps exports quick.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, picture.width, picture.height, 8, picture.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes it out.
    if (picture.palette) png_set_PLTE(png, info, static_cast<png_const_colorp>(picture.palette), 256);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(picture.rows));
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return ok;
}

bool PngEncoder::Indexed(const uint8_t* pixels, const uint8_t* colours, std::vector<uint8_t>* out) {
  png_color palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
  const uint8_t* rows[kScreenHeight];
  for (int y = 0; y < kScreenHeight; ++y) rows[y] = pixels + y * kScreenWidth;
  return Encode({kScreenWidth, kScreenHeight, PNG_COLOR_TYPE_PALETTE, palette, rows}, out);
}

bool ReplacePngPalette(const std::vector<uint8_t>& png, const uint8_t* colours, std::vector<uint8_t>* out) {
  // The 8-byte signature, the header's chunk (length, type, 13 bytes, CRC),
  // then the palette's: length 768, type, the colours, CRC.
  constexpr size_t kPalette = 8 + 25, kColours = kPalette + 8, kAfter = kColours + 768 + 4;
  // The length is big-endian: 0x00000300 is 768, three bytes for each of 256 colours.
  static const uint8_t kPaletteHead[8] = {0, 0, 3, 0, 'P', 'L', 'T', 'E'};
  out->clear();
  // The palette chunk starts at byte 33, its colours at 41, and it ends before 813. The size is
  // checked first so that the comparison and the copies below stay inside the file.
  if (png.size() < kAfter || std::memcmp(png.data() + kPalette, kPaletteHead, 8) != 0) return false;
  out->assign(png.begin(), png.end());
  std::memcpy(out->data() + kColours, colours, 768);
  // A chunk's CRC covers its type and its data.
  const uint32_t crc = Crc32(0, out->data() + kPalette + 4, 4 + 768);
  // The CRC is stored high byte first, in bytes 809 to 812.
  for (int i = 0; i < 4; ++i) (*out)[kColours + 768 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return true;
}

bool PngEncoder::Rgb(const RgbImage& image, std::vector<uint8_t>* out) {
  // The rows point into the image, which must hold width * height * 3 bytes and stay unchanged
  // until Encode returns.
  std::vector<const uint8_t*> rows(image.height);
  for (int y = 0; y < image.height; ++y) rows[y] = image.rgb.data() + size_t(y) * image.width * 3;
  return Encode({image.width, image.height, PNG_COLOR_TYPE_RGB, nullptr, rows.data()}, out);
}

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, const uint8_t* colours, std::string* error) {
  PngEncoder encoder;
  std::vector<uint8_t> bytes;
  if (!encoder.Indexed(pixels, colours, &bytes)) {
    *error = path + ": could not make the PNG";
    return false;
  }
  return WriteFile(path, bytes, error);
}

bool WriteRgbPng(const std::string& path, const RgbImage& image, std::string* error) {
  PngEncoder encoder;
  std::vector<uint8_t> bytes;
  if (!encoder.Rgb(image, &bytes)) {
    *error = path + ": could not make the PNG";
    return false;
  }
  return WriteFile(path, bytes, error);
}
