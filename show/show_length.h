// How long the whole show lasts on the machine clock, for progress bars.
// Fixed, because the show is: the whole-show test holds it to the truth.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "machine/clock/machine_time.h"

constexpr int64_t kShowFrames = 7256;  // refreshes presented from start to exit

// Each section's first frame, in the order of SectionNames().
constexpr std::array<int64_t, 13> kSectionFirstFrames = {0,    492,  985,  1477, 1675, 2379, 2572,
                                                         3276, 3469, 4665, 4785, 4919, 6551};

// The refreshes a run presents from `fromSection` ("": the start) to where
// `toSection` begins or to the first refresh at or after `toTime` (neither:
// the show's end), for a clip's progress line.
int64_t ExpectedFrames(const std::string& fromSection, const std::string& toSection,
                       std::optional<MachineTime> toTime);
