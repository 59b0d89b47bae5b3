#include "palette/fades.h"

#include "machine/bios/screen_services.h"
#include "machine/bus/io_ports.h"
#include "machine/clock/machine_clock.h"
#include "machine/vga/dac_ports.h"
#include "palette/palette_table.h"

void SetDacColour(int16_t index, int16_t r, int16_t g, int16_t b) {
  PortOut(kDacWriteIndexPort, static_cast<uint8_t>(index));
  PortOut(kDacDataPort, static_cast<uint8_t>(r));
  PortOut(kDacDataPort, static_cast<uint8_t>(g));
  PortOut(kDacDataPort, static_cast<uint8_t>(b));
}

int16_t FadedComponent(int16_t c, int16_t level) {
  // The product wraps to 16 bits, as the run-time's integer multiply does;
  // c * level fits once c is masked to 6 bits and level is 0..63. The
  // quotient is rounded, not truncated, so a fade step of 1 already lights
  // components of 32 and up. Rounded on the FPU, p / 63 for a whole p is
  // never a half (2p = 63 (2k + 1) has an odd right side), lies at least
  // 1/126 from every half, and its 64-bit significand carries it to within
  // 520 * 2^-64 of the true quotient: the FPU's result is the whole number
  // nearest p / 63, which is (p + 31) / 63, mirrored below zero.
  const int p = static_cast<int16_t>(c * level);
  return static_cast<int16_t>(p >= 0 ? (p + 31) / 63 : -((31 - p) / 63));
}

void FadePalette(int16_t level) {
  // Masked components take only 64 values: each is scaled once a level.
  int16_t scaled[64];
  for (int c = 0; c < 64; ++c) scaled[c] = FadedComponent(static_cast<int16_t>(c), level);
  for (int i = 0; i < 256; ++i) {
    PaletteEntry& e = PaletteTable[i];
    // Loaded palette words may carry a neighbouring byte in their high half.
    e.r &= 63;
    e.g &= 63;
    e.b &= 63;
    SetDacColour(static_cast<int16_t>(i), scaled[e.r], scaled[e.g], scaled[e.b]);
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
