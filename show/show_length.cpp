/*
 * Works out how many refreshes a run or clip should present, from the section starts in
 * kSectionMarks.
 */
#include "show/show_length.h"

#include <algorithm>

#include "show/sections.h"

namespace {
int64_t FirstFrameOf(const std::string& section, int64_t otherwise) {
  const auto& names = SectionNames();
  const auto at = std::find(names.begin(), names.end(), section);
  // The position in SectionNames picks the mark, so both lists must keep one order.
  return at == names.end() ? otherwise : kSectionMarks[static_cast<size_t>(at - names.begin())].firstFrame;
}
}  // namespace

int64_t ExpectedFrames(const std::string& fromSection, const std::string& toSection,
                       std::optional<MachineTime> toTime) {
  const int64_t first = FirstFrameOf(fromSection, 0);
  int64_t end = FirstFrameOf(toSection, kShowFrames);
  if (toTime) end = std::min(end, FirstRefreshFrom(*toTime));
  // From fire to torus-2 gives 2379 - 1675 = 704; an end before the start gives 1.
  return std::max<int64_t>(1, end - first);
}
