// The whole show against its committed expected result, tests/golden/show.txt:
// any change to a frame, a section start or a frame time fails here, naming
// the section and the frame. scripts/update-golden rewrites the file after a
// change that is meant to change the show.
//
// The golden file holds only CRCs, so a frame that differs is also written
// as a picture into the build folder's golden-failure/: this build's, and,
// given a program that plays the committed show (TARNWICK_GOLDEN_REFERENCE,
// which scripts/golden-reference builds from the commit that wrote the
// golden file), the committed one and where the two differ.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "png_reading.h"
#include "present/common/png_file.h"
#include "present/common/rgb_image.h"
#include "run_program.h"

namespace fs = std::filesystem;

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
    if (std::sscanf(line.c_str(),
                    "{\"event\":\"frame\",\"frame\":%lld,\"t\":%*f,\"mode\":\"%15[a-z]\",\"crc\":\"%15[0-9a-f]\"}",
                    &frame, mode, crc) == 3)
      trace.items.push_back({true, frame, mode, crc, ""});
    else trace.items.push_back({false, 0, "", "", line});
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

std::string FrameName(long long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld", frame);
  return name;
}

// The picture --frames wrote for refresh `frame`: the last change at or before it.
fs::path FrameFile(const fs::path& folder, long long frame) {
  fs::path found;
  long long foundNumber = -1;
  std::error_code missing;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, missing)) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() != ".png" || stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const long long number = std::stoll(stem);
    if (number <= frame && number > foundNumber) {
      foundNumber = number;
      found = entry.path();
    }
  }
  return found;
}

// Where two pictures of one size differ: those pixels as this build drew
// them, the rest a dim grey, and a line that says how many and where.
std::string DrawDifference(const RgbImage& mine, const RgbImage& committed, const fs::path& path) {
  if (mine.width != committed.width || mine.height != committed.height)
    return "  the pictures differ in size: " + std::to_string(mine.width) + "x" + std::to_string(mine.height) +
           " here, " + std::to_string(committed.width) + "x" + std::to_string(committed.height) + " committed\n";
  RgbImage difference = mine;
  long long count = 0;
  int left = mine.width, top = mine.height, right = -1, bottom = -1;
  for (int y = 0; y < mine.height; ++y) {
    for (int x = 0; x < mine.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * mine.width + x) * 3;
      if (std::equal(&mine.rgb[at], &mine.rgb[at] + 3, &committed.rgb[at])) {
        const uint8_t grey = static_cast<uint8_t>((mine.rgb[at] + mine.rgb[at + 1] + mine.rgb[at + 2]) / 12);
        std::fill(&difference.rgb[at], &difference.rgb[at] + 3, grey);
        continue;
      }
      ++count;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (count == 0) return "  the two pictures are the same (the frames differ in what the picture does not show)\n";
  std::string error;
  if (!WriteRgbPng(path.string(), difference, &error))
    return "  (the difference could not be written: " + error + ")\n";
  return "  " + std::to_string(count) + " pixels differ, within x " + std::to_string(left) + ".." +
         std::to_string(right) + ", y " + std::to_string(top) + ".." + std::to_string(bottom) + ": " + path.string() +
         "\n";
}

// This build's picture of refresh `frame`, copied to `picture`; "" or why not.
std::string WriteThisBuildsPicture(const fs::path& showFolder, long long frame, const fs::path& picture) {
  const fs::path frames = showFolder / "golden-frames";
  const ProgramRun run = RunProgram(showFolder, "--fast --display=none --frames='" + frames.string() + "'");
  const fs::path found = FrameFile(frames, frame);
  if (run.status != 0 || found.empty()) return "this build wrote no picture of it: " + run.err;
  fs::copy_file(found, picture, fs::copy_options::overwrite_existing);
  return "";
}

// The reference program's picture of refresh `frame`, copied to `picture`;
// "" or why not. The reference plays from the data of the tree it was built
// from: run in a folder without dat/, it falls back to that tree (or goes
// there itself), so whatever it writes is named by full paths. It must be
// the committed show, or its picture misleads: its frame's CRC is checked.
std::string WriteCommittedPicture(const fs::path& showFolder, const char* reference, long long frame,
                                  const std::string& crc, const fs::path& picture) {
  const fs::path place = showFolder / "golden-reference";
  std::error_code ignored;
  fs::create_directories(place, ignored);
  const std::string command = "cd '" + place.string() + "' && '" + reference + "' --fast --display=none --trace='" +
                              (place / "trace.jsonl").string() + "' --frames='" + (place / "frames").string() +
                              "' </dev/null >/dev/null 2>'" + (place / "stderr.txt").string() + "'";
  const int status = std::system(command.c_str());
  const fs::path found = FrameFile(place / "frames", frame);
  if (status != 0 || found.empty())
    return std::string(reference) + " wrote no picture of it: " + ReadWholeFile(place / "stderr.txt");
  fs::copy_file(found, picture, fs::copy_options::overwrite_existing);
  const std::string trace = ReadWholeFile(place / "trace.jsonl");
  const size_t at = trace.find("{\"event\":\"frame\",\"frame\":" + std::to_string(frame) + ",");
  const std::string line = at == std::string::npos ? "" : trace.substr(at, trace.find('\n', at) - at);
  if (line.find("\"crc\":\"" + crc + "\"") == std::string::npos)
    return "but " + std::string(reference) + " is not the committed show's build: its frame " + std::to_string(frame) +
           " is not CRC " + crc;
  return "";
}

// This build's picture of frame `mine` and, with a reference program, the
// committed show's picture of frame `committed` (either -1: none) and where
// they differ, written into `out`; what was written, as lines for the
// failure message.
std::string WriteFramePictures(const fs::path& showFolder, long long mine, long long committed, const char* reference,
                               const std::string& committedCrc, const fs::path& out) {
  std::error_code ignored;
  fs::remove_all(out, ignored);
  fs::create_directories(out, ignored);
  std::string said = "The frames as pictures:\n";
  const fs::path minePicture = out / (FrameName(mine) + "-this-build.png");
  const fs::path committedPicture = out / (FrameName(committed) + "-committed.png");
  if (mine >= 0) {
    const std::string failed = WriteThisBuildsPicture(showFolder, mine, minePicture);
    if (!failed.empty()) return said + "  (" + failed + ")\n";
    said += "  this build: " + minePicture.string() + "\n";
  }
  if (committed < 0) return said;
  if (reference == nullptr || *reference == '\0')
    return said + "  for the committed show's picture too, run it again with " +
           "TARNWICK_GOLDEN_REFERENCE=$(scripts/golden-reference)\n";
  const std::string failed = WriteCommittedPicture(showFolder, reference, committed, committedCrc, committedPicture);
  if (!fs::exists(committedPicture)) return said + "  (" + failed + ")\n";
  said += "  committed:  " + committedPicture.string() + "\n";
  if (!failed.empty()) said += "  " + failed + "\n";
  if (mine >= 0)
    said += DrawDifference(ReadRgbPng(minePicture), ReadRgbPng(committedPicture),
                           out / (FrameName(mine) + "-difference.png"));
  return said;
}

// The first place the run differs from the golden show, described, with the
// pictures of a frame that differs (see WriteFramePictures); "" when every
// frame and event matches.
std::string FirstDifference(const TraceSummary& trace, const TraceSummary& golden, const fs::path& showFolder,
                            const char* reference, const fs::path& pictures) {
  std::string section = "(before the first section)";
  long long sectionStart = 0, nextFrame = 0;
  for (size_t i = 0; i < golden.items.size() || i < trace.items.size(); ++i) {
    const TraceItem* want = i < golden.items.size() ? &golden.items[i] : nullptr;
    const TraceItem* got = i < trace.items.size() ? &trace.items[i] : nullptr;
    if (!want || !got || !(*want == *got)) {
      std::string said = "the show differs from the golden show in section " + section + " (from frame " +
                         std::to_string(sectionStart) + ") at frame " + std::to_string(nextFrame) +
                         ":\n  this run: " + (got ? Describe(*got) : "(the trace ends)") +
                         "\n  expected: " + (want ? Describe(*want) : "(the golden show ends)") + "\n";
      const bool mine = got && got->isFrame, committed = want && want->isFrame;
      if (mine || committed)
        said += WriteFramePictures(showFolder, mine ? got->frame : -1, committed ? want->frame : -1, reference,
                                   committed ? want->crc : "", pictures);
      return said;
    }
    if (want->isFrame) {
      nextFrame = want->frame + 1;
    } else if (const std::string name = SectionName(want->event); !name.empty()) {
      section = "'" + name + "'";
      sectionStart = nextFrame;
    }
  }
  return "";
}

const char* const kRewrite =
    "If the show is meant to change, run scripts/update-golden and commit tests/golden/show.txt on its own.";
}  // namespace

TEST(GoldenShow, EveryFrameIsTheCommittedOne) {
  ShowFolder folder("golden");
  const ProgramRun run = RunProgram(folder.path, "--fast --display=none --trace=t.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  const TraceSummary trace = ReadTrace(ReadWholeFile(folder.path / "t.jsonl"));
  const TraceSummary golden = ReadGolden(ReadWholeFile(TARNWICK_SOURCE_DIR "/tests/golden/show.txt"));
  ASSERT_FALSE(golden.items.empty());
  const std::string difference = FirstDifference(trace, golden, folder.path, std::getenv("TARNWICK_GOLDEN_REFERENCE"),
                                                 TARNWICK_BUILD_DIR "/golden-failure");
  if (!difference.empty()) FAIL() << difference << kRewrite;
  // Every frame and event matches; the times of the frames are checked here.
  char want[64], got[64];
  std::snprintf(want, sizeof want, "%zu lines, %zu bytes, CRC-32 %08x", golden.lines, golden.bytes, golden.crc);
  std::snprintf(got, sizeof got, "%zu lines, %zu bytes, CRC-32 %08x", trace.lines, trace.bytes, trace.crc);
  EXPECT_STREQ(got, want) << "every frame matches the golden show, but the trace's text differs (a frame's time?)\n"
                          << kRewrite;
}

// The pictures a failure leaves, shown on a golden show with one frame's CRC
// changed: the frame inside a run of equal refreshes is the run's first
// picture, and a reference whose frame is not the golden one says so.
TEST(GoldenShow, AFrameThatDiffersIsLeftAsPicturesOfBothRuns) {
  ShowFolder folder("golden-pictures");
  const ProgramRun run = RunProgram(folder.path, "--fast --display=none --trace=t.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  const TraceSummary trace = ReadTrace(ReadWholeFile(folder.path / "t.jsonl"));
  TraceSummary golden = trace;
  const auto changed = std::find_if(golden.items.begin(), golden.items.end(),
                                    [](const TraceItem& item) { return item.isFrame && item.frame == 4; });
  ASSERT_NE(changed, golden.items.end());
  changed->crc = "00000000";
  const fs::path pictures = folder.path / "pictures";

  const std::string said = FirstDifference(trace, golden, folder.path, TARNWICK_BINARY, pictures);
  EXPECT_NE(said.find("at frame 4:"), std::string::npos) << said;
  const fs::path mine = pictures / "frame-000004-this-build.png", committed = pictures / "frame-000004-committed.png";
  EXPECT_NE(said.find(mine.string()), std::string::npos) << said;
  EXPECT_NE(said.find(committed.string()), std::string::npos) << said;
  EXPECT_NE(said.find("is not the committed show's build"), std::string::npos) << said;
  EXPECT_NE(said.find("the two pictures are the same"), std::string::npos) << said;
  const RgbImage a = ReadRgbPng(mine), b = ReadRgbPng(committed);
  EXPECT_EQ(a.width, 320);
  EXPECT_EQ(a.height, 200);
  EXPECT_EQ(a.rgb, b.rgb);
  // Frames 3 to 6 are one picture, which --frames writes once, as frame 3.
  EXPECT_EQ(ReadWholeFile(mine), ReadWholeFile(folder.path / "golden-frames/000003.png"));

  EXPECT_EQ(FirstDifference(trace, trace, folder.path, TARNWICK_BINARY, pictures), "");
}
