#include "palette/fades.h"

#include "machine/bios/screen_services.h"
#include "machine/bus/io_ports.h"
#include "machine/clock/machine_clock.h"
#include "machine/runtime/numbers.h"
#include "machine/vga/dac_ports.h"
#include "palette/palette_table.h"

void SetDacColour(int16_t index, int16_t r, int16_t g, int16_t b) {
  PortOut(kDacWriteIndexPort, static_cast<uint8_t>(index));
  PortOut(kDacDataPort, static_cast<uint8_t>(r));
  PortOut(kDacDataPort, static_cast<uint8_t>(g));
  PortOut(kDacDataPort, static_cast<uint8_t>(b));
}

namespace {
// c * level fits 16 bits once c is masked to 6 bits; the quotient is rounded,
// not truncated, so a fade step of 1 already lights components of 32 and up.
int16_t Scaled(int16_t c, int16_t level) {
  const int16_t product = static_cast<int16_t>(c * level);
  return RoundToInteger(static_cast<long double>(product) / 63.0L);
}
}  // namespace

void FadePalette(int16_t level) {
  for (int i = 0; i < 256; ++i) {
    PaletteEntry& e = PaletteTable[i];
    // Loaded palette words may carry a neighbouring byte in their high half.
    e.r &= 63;
    e.g &= 63;
    e.b &= 63;
    SetDacColour(static_cast<int16_t>(i), Scaled(e.r, level), Scaled(e.g, level), Scaled(e.b, level));
  }
}

void FadeIn() {
  for (int16_t level = 0; level <= 63; ++level) {
    FadePalette(level);
    WaitSeconds(0.01f);
  }
}

void FadeOut() {
  for (int16_t level = 63; level >= 0; --level) {
    FadePalette(level);
    WaitSeconds(0.01f);
  }
}

void FadeToWhite() {
  ClearScreen();
  for (int16_t l = 0; l <= 63; ++l) {
    for (int16_t i = 0; i < 256; ++i) SetDacColour(i, l, l, l);
    WaitRetrace();
  }
  WaitSeconds(1.0f);
}
