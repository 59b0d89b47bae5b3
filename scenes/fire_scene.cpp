// The flames: a heat field that rises two rows a pass from a random seed row
// and cools as it climbs, copied byte for byte into the bottom of the screen.
#include "scenes/fire_scene.h"

#include <memory>
#include <new>

#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/runtime/error_report.h"
#include "machine/runtime/numbers.h"
#include "machine/vga/video_memory.h"
#include "palette/fades.h"

namespace {
constexpr int kSeedRow = 69;
constexpr int kFirstCol = 1;
constexpr int kLastCol = kFireWidth - 2;  // columns 0 and 319 stay cold
constexpr int kShownRows = 67;
// 135 * 320 + 1: the field starts one pixel into screen row 135, so its last
// column lands at the start of the next row and its last rows run past the
// 64,000 shown bytes into memory nobody sees.
constexpr uint16_t kFireVideoOffset = 43201;
constexpr float kFireSeconds = 10;
constexpr uint16_t kFireBufferAddress = 0x4B36;

void SeedRow(int16_t* seed) {
  for (int x = kFirstCol; x <= kLastCol; ++x) {
    // Floor(Random * 255): Random is k / 2^24 for a 24-bit k, so this is
    // k * 255 / 2^24 rounded down, exact in whole numbers. The FPU's way (two
    // rounding-mode switches a cell) made the whole show up to twice as slow,
    // depending on where the buffer and the code happened to lie.
    const uint32_t k = static_cast<uint32_t>(Random() * 16777216.0f);
    seed[x] = static_cast<int16_t>((k * 255u) >> 24);
  }
}

// One row of a pass from the two below it. No cell of the row reads another
// cell of the same row, so the row is computed in one go, a lane per cell.
void SpreadRow(int16_t* __restrict row, const int16_t* __restrict below, const int16_t* __restrict twoBelow) {
  for (int x = kFirstCol; x <= kLastCol; ++x) {
    // Heat is 0..254, so five cells sum to at most 1,270: 16-bit lanes hold it.
    const uint16_t s = static_cast<uint16_t>(twoBelow[x] + below[x] + below[x - 1] + below[x + 1] + row[x]);
    // RoundToInteger(s / 5 - 2): s / 5 is never halfway between integers,
    // so for s >= 0 it rounds to Floor((s + 2) / 5). The result is positive
    // from s = 13 on and at most 252, so the upper limit never bites.
    const uint16_t cooled = static_cast<uint16_t>(static_cast<uint16_t>(s + 2) / 5 - 2);
    row[x] = static_cast<int16_t>(s >= 13 ? cooled : row[x]);
  }
}

// Rows y + 1 and y + 2 are still this pass's old values when row y is done,
// and a cell reads its own value before writing it, so in place is exact.
void SpreadHeat(int16_t* field) {
  for (int y = 0; y <= kSeedRow - 1; ++y) {
    int16_t* row = field + y * kFireWidth;
    SpreadRow(row, row + kFireWidth, row + 2 * kFireWidth);
  }
}

void ShowField(const int16_t* field) {
  for (int i = 0; i < kShownRows * kFireWidth; ++i) {
    PokeVideo(static_cast<uint16_t>(kFireVideoOffset + i), static_cast<uint8_t>(field[i]));
  }
}
}  // namespace

void FirePass(std::span<int16_t, kFireCells> fireBuffer) {
  SeedRow(fireBuffer.data() + kSeedRow * kFireWidth);
  SpreadHeat(fireBuffer.data());
  ShowField(fireBuffer.data());
}

void FireScene() {
  ClearScreen();
  std::unique_ptr<int16_t[]> FireBuffer(new (std::nothrow) int16_t[kFireCells]());
  if (!FireBuffer) FatalError("Out of memory", kFireBufferAddress);

  // Black to full red; heat values 0..3 stay black.
  for (int i = 0; i < 256; ++i) SetDacColour(static_cast<int16_t>(i), static_cast<int16_t>(i / 4), 0, 0);

  const float t = ReadClock();
  // One pass per display refresh, so the flames rise at the same speed on
  // every host; the time limit is looked at only between passes.
  while (!ClockPassed(t, kFireSeconds)) {
    FirePass(std::span<int16_t, kFireCells>(FireBuffer.get(), kFireCells));
    WaitRetrace();
  }
}
