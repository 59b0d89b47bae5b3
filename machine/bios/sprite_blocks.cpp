// Capturing a screen rectangle into a word array and pasting it back.
#include <cstdlib>

#include "machine/bios/screen_services.h"
#include "machine/runtime/error_report.h"

namespace {
// The pixel bytes follow the two header words, packed byte after byte.
uint8_t* PixelBytes(SpriteBlock block) { return reinterpret_cast<uint8_t*>(block.data()) + 4; }
const uint8_t* PixelBytes(ConstSpriteBlock block) { return reinterpret_cast<const uint8_t*>(block.data()) + 4; }
}  // namespace

// Pixels count row by row, so column 3 of row 2 in a block 8 wide is i = 19; i isn't checked
// against the block's size.
uint8_t BlockPixel(ConstSpriteBlock block, int i) { return PixelBytes(block)[i]; }

void CaptureBlock(int x1, int y1, int x2, int y2, SpriteBlock block) {
  // The corners are inclusive and may come in either order, but both must be on the screen, since
  // the copy below tests no pixel.
  if (!OnScreen(x1, y1) || !OnScreen(x2, y2)) FatalError("Illegal function call", 0x0120);
  const int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
  // Counted in bytes: an 8x8 capture needs 4 + 64 = 68, so 34 words.
  if (block.size() * 2 < 4 + static_cast<size_t>(w) * h) FatalError("Illegal function call", 0x0122);
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  block[0] = static_cast<int16_t>(w * 8);
  block[1] = static_cast<int16_t>(h);
  uint8_t* out = PixelBytes(block);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *out++ = VideoMemory[(top + y) * kScreenWidth + left + x];
}

void PasteBlock(int x, int y, ConstSpriteBlock block, int action) {
  if (block.size() < 2) FatalError("Illegal function call", 0x0124);
  const int w = block[0] / 8, h = block[1];
  // A zeroed block that was never captured has width 0 and is refused here. Ruling out negative
  // sizes first also keeps the unsigned product below from wrapping.
  if (w < 1 || h < 1 || action < kPasteOr || action > kPasteXor) FatalError("Illegal function call", 0x0126);
  // Nothing is clipped: a block 8 wide fits no further right than x = 312.
  if (!OnScreen(x, y) || !OnScreen(x + w - 1, y + h - 1)) FatalError("Illegal function call", 0x0128);
  if (block.size() * 2 < 4 + static_cast<size_t>(w) * h) FatalError("Illegal function call", 0x012A);
  const uint8_t* in = PixelBytes(block);
  for (int row = 0; row < h; ++row) {
    uint8_t* d = VideoMemory + (y + row) * kScreenWidth + x;
    switch (action) {
      case kPasteOr:
        for (int i = 0; i < w; ++i) d[i] |= in[i];
        break;
      case kPasteAnd:
        for (int i = 0; i < w; ++i) d[i] &= in[i];
        break;
      case kPasteInverse:
        for (int i = 0; i < w; ++i) d[i] = static_cast<uint8_t>(~in[i]);
        break;
      case kPasteCopy:
        for (int i = 0; i < w; ++i) d[i] = in[i];
        break;
      case kPasteXor:
        // Undoes an OR only where the two shared no bits: 3 OR 8 gives 11, and 11 XOR 8 gives 3
        // again.
        for (int i = 0; i < w; ++i) d[i] ^= in[i];
        break;
    }
    in += w;
  }
}
