#include "present/text_screen_image.h"

#include <cstddef>

#include "platform/video_memory.h"
#include "present/text_font.h"

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// The line-drawing range whose ninth column the VGA fills from the eighth, so
// that horizontal lines and blocks run on into the next cell.
bool ExtendsIntoNinthColumn(uint8_t code) { return code >= 0xC0 && code <= 0xDF; }

}  // namespace

// Each colour is its red, green and blue bits at 0xAA, plus 0x55 on all three
// for the bright eight. Brown is the exception: the adapter's default palette
// halves its green, as the first colour monitors did, so that it is no dark yellow.
const uint8_t kTextColours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

RgbImage RenderTextScreen(const uint8_t* textScreen) {
  RgbImage image;
  image.width = kTextColumns * kCellWidth;
  image.height = kTextRows * kCellHeight;
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const uint8_t* cell = textScreen + 2 * (row * kTextColumns + column);
      const uint8_t code = cell[0];
      const uint8_t attribute = cell[1];
      const uint8_t* foreground = kTextColours[attribute & 0x0F];
      // Bit 7 would blink the cell on real hardware; the picture holds still
      // and shows the background's three colour bits only.
      const uint8_t* background = kTextColours[(attribute >> 4) & 0x07];
      for (int y = 0; y < kCellHeight; ++y) {
        const uint8_t bits = TextFont8x16[code][y];
        uint8_t* pixel = &image.rgb[(static_cast<size_t>(row * kCellHeight + y) * image.width +
                                     column * kCellWidth) * 3];
        for (int x = 0; x < kCellWidth; ++x, pixel += 3) {
          const bool set = x < 8 ? (bits & (0x80 >> x)) != 0 : ExtendsIntoNinthColumn(code) && (bits & 1) != 0;
          const uint8_t* colour = set ? foreground : background;
          pixel[0] = colour[0];
          pixel[1] = colour[1];
          pixel[2] = colour[2];
        }
      }
    }
  }
  return image;
}
