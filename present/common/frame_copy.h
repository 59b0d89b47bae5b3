// A frame copied out of the machine, for presenters that draw on a thread of
// their own: the machine goes on changing video memory the moment
// OnRefresh returns.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "machine/machine_observer.h"

struct FrameCopy {
  int64_t number = -1;
  int64_t offered = -1;  // the last frame handed to TakeIfChanged
  MachineTime time = 0;
  ScreenMode mode = ScreenMode::Graphics;
  std::array<uint8_t, kScreenBytes> pixels{};
  std::array<uint8_t, 768> dac{};
  std::array<uint8_t, 768> colours{};
  std::array<uint8_t, kTextScreenBytes> text{};

  void Take(const Frame& frame) {
    number = frame.number;
    time = frame.time;
    mode = frame.mode;
    if (mode == ScreenMode::Graphics) {
      std::memcpy(pixels.data(), frame.pixels, pixels.size());
      std::memcpy(dac.data(), frame.dac, dac.size());
      std::memcpy(colours.data(), frame.colours, colours.size());
    } else {
      std::memcpy(text.data(), frame.text, text.size());
    }
  }

  // Whether `frame` shows what this copy shows (the 8-bit colours follow from the DAC).
  bool SamePicture(const Frame& frame) const {
    if (mode != frame.mode) return false;
    if (mode == ScreenMode::Text) return std::memcmp(text.data(), frame.text, text.size()) == 0;
    return std::memcmp(pixels.data(), frame.pixels, pixels.size()) == 0 &&
           std::memcmp(dac.data(), frame.dac, dac.size()) == 0;
  }
  bool SamePicture(const FrameCopy& other) const { return SamePicture(other.View()); }

  // Takes `frame` unless it shows what this copy already shows (a copy that
  // never took a frame shows nothing); whether it was taken.
  bool TakeIfDifferent(const Frame& frame) {
    if (number >= 0 && SamePicture(frame)) return false;
    Take(frame);
    return true;
  }

  // TakeIfDifferent for a presenter that sees every refresh: one that
  // repeats the refresh offered just before (nothing ran in between) is
  // known to be the same without comparing.
  bool TakeIfChanged(const Frame& frame) {
    const bool repeat = frame.sameAsPrevious && offered >= 0 && frame.number == offered + 1;
    offered = frame.number;
    return !repeat && TakeIfDifferent(frame);
  }

  Frame View() const {
    Frame f;
    f.number = number;
    f.time = time;
    f.seconds = SecondsOf(time);
    f.mode = mode;
    f.pixels = pixels.data();
    f.dac = dac.data();
    f.colours = colours.data();
    f.text = text.data();
    return f;
  }
};
