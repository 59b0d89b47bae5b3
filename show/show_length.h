// How long the whole show lasts on the machine clock, for progress bars.
// Fixed, because the show is: the whole-show test holds it to the truth.
#pragma once

#include <cstdint>

constexpr int64_t kShowFrames = 7256;  // refreshes presented from start to exit
