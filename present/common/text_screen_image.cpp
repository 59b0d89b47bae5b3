#include "present/common/text_screen_image.h"

#include <cstddef>

#include "fonts/text_font.h"
#include "machine/vga/dac_colours.h"
#include "machine/vga/text_colours.h"
#include "machine/vga/video_memory.h"

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// The line-drawing range whose ninth column the VGA fills from the eighth, so
// that horizontal lines and blocks run on into the next cell.
bool ExtendsIntoNinthColumn(uint8_t code) { return code >= 0xC0 && code <= 0xDF; }

// The same colours as the DAC holds them after the text mode switch, in 8 bits
// (0xAA and 0x55 levels).
constexpr TextColourTable EightBitColours() {
  TextColourTable table{};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) table[i][c] = DacTo8Bit(kStandardTextColours[i][c]);
  return table;
}
}  // namespace

constinit const TextColourTable kTextColours = EightBitColours();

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
      const uint8_t* foreground = kTextColours[attribute & 0x0F].data();
      // Bit 7 would blink the cell on real hardware; the picture holds still
      // and shows the background's three colour bits only.
      const uint8_t* background = kTextColours[(attribute >> 4) & 0x07].data();
      for (int y = 0; y < kCellHeight; ++y) {
        const uint8_t bits = TextFont8x16[code][y];
        uint8_t* pixel =
            &image.rgb[(static_cast<size_t>(row * kCellHeight + y) * image.width + column * kCellWidth) * 3];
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
