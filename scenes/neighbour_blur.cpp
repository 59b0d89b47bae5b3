// The blur reads its neighbours back from the screen it is writing, so the
// new values of the left and upper neighbours feed the next pixel and the
// smear runs toward the right and the bottom.
#include "scenes/neighbour_blur.h"

#include <algorithm>

#include "machine/runtime/numbers.h"
#include "machine/vga/video_memory.h"

void NeighbourBlur(int16_t xMax, int16_t yMax, int16_t divisor, int16_t mode) {
  if (mode != 1 && mode != 2) return;
  // Writes off the screen are dropped, so only the on-screen part of the
  // rectangle can change.
  const int right = std::min<int>(xMax, kScreenWidth - 1);
  const int bottom = std::min<int>(yMax, kScreenHeight - 1);
  if (right < 0 || bottom < 0) return;
  const bool withCentre = mode == 2;

  // The pass goes column by column, yet row by row gives the same result:
  // either way the left and upper neighbours are already new and the right,
  // lower and centre pixels still old when a pixel is computed. Rows keep
  // the reads in cache order.
  for (int y = 0; y <= bottom; ++y) {
    uint8_t* row = VideoMemory + y * kScreenWidth;
    const bool top = y == 0;
    const bool lastRow = y == kScreenHeight - 1;
    for (int x = 0; x <= right; ++x) {
      // A neighbour off the screen reads as -1, as a pixel read there does.
      int s = (x > 0 ? row[x - 1] : -1) + (x < kScreenWidth - 1 ? row[x + 1] : -1) +
              (top ? -1 : row[x - kScreenWidth]) + (lastRow ? -1 : row[x + kScreenWidth]);
      if (withCentre) s += row[x];
      // A colour counts modulo 256. A divisor of 0 traps at the first pixel,
      // before anything is written.
      row[x] = static_cast<uint8_t>(IntegerDivide(static_cast<int16_t>(s), divisor));
    }
  }
}
