// Frame contents owned by a test, handed to presenters as a Frame view.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine_observer.h"

struct TestFrame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenBytes, 0);
  std::vector<uint8_t> dac = std::vector<uint8_t>(768, 0);
  std::vector<uint8_t> text = std::vector<uint8_t>(kTextScreenBytes, 0);
  Frame View(ScreenMode mode = ScreenMode::Graphics) const {
    Frame f;
    f.mode = mode;
    f.pixels = pixels.data();
    f.dac = dac.data();
    f.text = text.data();
    return f;
  }
};
