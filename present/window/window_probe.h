// Whether a window can be shown at all. Without a display SDL falls back to
// its offscreen or dummy drivers, which draw into nothing: a show played
// there is seen by nobody, and a key wait there lasts for ever.
#pragma once

#include <chrono>
#include <string>

struct WindowProbe {
  bool available = false;
  bool displayNamed = false;  // the environment named a display, which did not answer
  std::string reason;         // why not, for a person
};

// The environment's answer before any library is asked: why no window can
// be shown, or "" when a display is named. Arguments are the values of
// DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER, nullptr when unset.
std::string NoDisplayReason(const char* display, const char* wayland, const char* driver);

// Asks the named displays in a child process, so that one that never answers
// costs at most `limit`, and no library's messages reach the terminal. When
// one answers, windows are opened through the same driver from then on.
WindowProbe ProbeWindow(std::chrono::milliseconds limit);
