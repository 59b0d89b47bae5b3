// Frame contents owned by a test, handed to presenters as a Frame view; the
// 8-bit colours are made from the DAC as the machine makes them.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine_observer.h"
#include "machine/vga/dac_colours.h"

struct TestFrame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenBytes, 0);
  std::vector<uint8_t> dac = std::vector<uint8_t>(768, 0);
  std::vector<uint8_t> text = std::vector<uint8_t>(kTextScreenBytes, 0);
  mutable std::vector<uint8_t> colours = std::vector<uint8_t>(768, 0);
  Frame View(ScreenMode mode = ScreenMode::Graphics) const {
    DacColoursTo8Bit(dac.data(), colours.data());
    Frame f;
    f.mode = mode;
    f.pixels = pixels.data();
    f.dac = dac.data();
    f.colours = colours.data();
    f.text = text.data();
    return f;
  }
};
