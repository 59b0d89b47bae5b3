// How long the whole show lasts on the machine clock, for progress bars.
// Fixed, because the show is: the whole-show test holds it to the truth.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/machine_time.h"

constexpr int64_t kShowFrames = 7256;  // refreshes presented from start to exit

// Where each section begins, in the order of SectionNames(): for a seek
// bar's marks before the show has reached them, a recording's chapters and
// a clip's length.
struct SectionMark {
  std::string_view name;
  int64_t firstFrame;
};
constexpr SectionMark kSectionMarks[] = {
    {"opening", 0},          {"logo", 492},         {"credits-picture", 985}, {"torus-1", 1477}, {"fire", 1675},
    {"torus-2", 2379},       {"tunnel", 2572},      {"torus-3", 3276},        {"message", 3469}, {"torus-4", 4665},
    {"fade-to-white", 4785}, {"end-credits", 4919}, {"farewell", 6551},
};

// The refreshes a run presents from `fromSection` ("": the start) to where
// `toSection` begins or to the first refresh at or after `toTime` (neither:
// the show's end), for a clip's progress line.
int64_t ExpectedFrames(const std::string& fromSection, const std::string& toSection, std::optional<MachineTime> toTime);
