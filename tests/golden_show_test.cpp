// The whole show against its committed expected result, tests/golden/show.txt:
// any change to a frame, a section start or a frame time fails here, naming
// the section and the frame. scripts/update-golden rewrites the file after a
// change that is meant to change the show.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {
// One line of the trace: a frame, or any other event kept as its text.
struct TraceItem {
  bool isFrame = false;
  long long frame = 0;
  std::string mode, crc, event;
  bool operator==(const TraceItem&) const = default;
};

std::string Describe(const TraceItem& item) {
  return item.isFrame ? "frame " + std::to_string(item.frame) + " " + item.mode + " " + item.crc : item.event;
}

std::string SectionName(const std::string& event) {
  const std::string key = "\"event\":\"section\",\"name\":\"";
  const size_t at = event.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return event.substr(from, event.find('"', from) - from);
}

struct TraceSummary {
  std::vector<TraceItem> items;
  size_t lines = 0, bytes = 0;
  uint32_t crc = 0;
};

TraceSummary ReadTrace(const std::string& text) {
  TraceSummary trace;
  trace.bytes = text.size();
  trace.crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), text.size()));
  std::istringstream in(text);
  for (std::string line; std::getline(in, line); ++trace.lines) {
    long long frame = 0;
    char mode[16] = {}, crc[16] = {};
    if (std::sscanf(line.c_str(), "{\"event\":\"frame\",\"frame\":%lld,\"t\":%*f,\"mode\":\"%15[a-z]\",\"crc\":\"%15[0-9a-f]\"}",
                    &frame, mode, crc) == 3)
      trace.items.push_back({true, frame, mode, crc, ""});
    else
      trace.items.push_back({false, 0, "", "", line});
  }
  return trace;
}

// The golden file: comments, the trace's size and CRC, then the events as
// they are and each run of identical frames as "first[-last] mode crc".
TraceSummary ReadGolden(const std::string& text) {
  TraceSummary golden;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    unsigned crc = 0;
    if (std::sscanf(line.c_str(), "trace %zu lines %zu bytes crc32 %x", &golden.lines, &golden.bytes, &crc) == 3) {
      golden.crc = crc;
      continue;
    }
    if (line[0] == '{') {
      golden.items.push_back({false, 0, "", "", line});
      continue;
    }
    long long first = 0, last = 0;
    char mode[16] = {}, frameCrc[16] = {};
    if (std::sscanf(line.c_str(), "%lld-%lld %15s %15s", &first, &last, mode, frameCrc) != 4) {
      if (std::sscanf(line.c_str(), "%lld %15s %15s", &first, mode, frameCrc) != 3) {
        ADD_FAILURE() << "the golden file has a line it cannot read: " << line;
        continue;
      }
      last = first;
    }
    for (long long f = first; f <= last; ++f) golden.items.push_back({true, f, mode, frameCrc, ""});
  }
  return golden;
}
}  // namespace

TEST(GoldenShow, EveryFrameIsTheCommittedOne) {
  ShowFolder folder("golden");
  const ProgramRun run = RunProgram(folder.path, "--fast --display=none --trace=t.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  const TraceSummary trace = ReadTrace(ReadWholeFile(folder.path / "t.jsonl"));
  const TraceSummary golden = ReadGolden(ReadWholeFile(TARNWICK_SOURCE_DIR "/tests/golden/show.txt"));
  ASSERT_FALSE(golden.items.empty());
  const char* rewrite =
      "\nIf the show is meant to change, run scripts/update-golden and commit tests/golden/show.txt on its own.";

  std::string section = "(before the first section)";
  long long sectionStart = 0, nextFrame = 0;
  for (size_t i = 0; i < golden.items.size() || i < trace.items.size(); ++i) {
    const TraceItem* want = i < golden.items.size() ? &golden.items[i] : nullptr;
    const TraceItem* got = i < trace.items.size() ? &trace.items[i] : nullptr;
    if (!want || !got || !(*want == *got)) {
      FAIL() << "the show differs from the golden show in section " << section << " (from frame " << sectionStart
             << ") at frame " << nextFrame << ":\n  this run: " << (got ? Describe(*got) : "(the trace ends)")
             << "\n  expected: " << (want ? Describe(*want) : "(the golden show ends)") << rewrite;
    }
    if (want->isFrame) {
      nextFrame = want->frame + 1;
    } else if (const std::string name = SectionName(want->event); !name.empty()) {
      section = "'" + name + "'";
      sectionStart = nextFrame;
    }
  }
  // Every frame and event matches; the times of the frames are checked here.
  char want[64], got[64];
  std::snprintf(want, sizeof want, "%zu lines, %zu bytes, CRC-32 %08x", golden.lines, golden.bytes, golden.crc);
  std::snprintf(got, sizeof got, "%zu lines, %zu bytes, CRC-32 %08x", trace.lines, trace.bytes, trace.crc);
  EXPECT_STREQ(got, want) << "every frame matches the golden show, but the trace's text differs (a frame's time?)"
                          << rewrite;
}
