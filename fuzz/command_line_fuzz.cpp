// Any argument vector: the parser either explains what is wrong or returns
// options the program can use as they stand, and gives the same answer when
// asked again (getopt keeps state between calls).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "machine/clock/machine_clock.h"
#include "present/common/presenter_options.h"
#include "show/sections.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameOptions(const CommandLine& a, const CommandLine& b) {
  return a.display == b.display && a.displayGiven == b.displayGiven && a.fast == b.fast && a.fastGiven == b.fastGiven &&
         a.startTimeUnits == b.startTimeUnits && a.traceFile == b.traceFile && a.framesDir == b.framesDir &&
         a.recordFile == b.recordFile && a.recordScale == b.recordScale && a.fromSection == b.fromSection &&
         a.squarePixels == b.squarePixels && a.help == b.help && a.version == b.version && a.dataDir == b.dataDir &&
         a.recordScaleGiven == b.recordScaleGiven;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Arguments are separated by NUL bytes, as they lie in memory at exec.
  std::vector<std::string> arguments = {"tarnwick2d"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) arguments.push_back(current);

  const CommandLineResult first = ParseCommandLine(arguments);
  const CommandLineResult again = ParseCommandLine(arguments);
  Check(first.error == again.error);
  if (!first.error.empty()) return 0;
  Check(SameOptions(first.options, again.options));

  const CommandLine& o = first.options;
  if (o.startTimeUnits) Check(*o.startTimeUnits >= 0 && *o.startTimeUnits < kDayUnits);
  Check(o.recordScale >= 1 && o.recordScale <= 8);
  if (!o.fromSection.empty())
    Check(std::find(SectionNames().begin(), SectionNames().end(), o.fromSection) != SectionNames().end());
  Check(o.display == DisplayKind::Auto || o.displayGiven);
  // What the program would only find out once its outputs were open.
  if (!o.recordFile.empty()) Check(!RecordExtension(o.recordFile).empty());
  Check(o.toSection.empty() || !o.toTime);
  return 0;
}
