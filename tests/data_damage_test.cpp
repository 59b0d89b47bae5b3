// Damage of every kind a disk or a download does to the data files, many
// times over: each of the eight files cut short, with bytes changed, or
// grown, by a seeded generator, and the program itself run on every damaged
// copy with a bound on its time. Whatever the damage, the show either plays
// to its end or stops with its error report naming the file: never a crash,
// a hang, or a failure that nobody is told of.
//
// TARNWICK_DAMAGE_CASES sets the number of damaged copies of each file (the
// suite's default is a modest one; scripts/fuzz runs hundreds under the
// sanitizers), TARNWICK_DAMAGE_SEED the generator's seed, and
// TARNWICK_DAMAGE_KEEP a folder where a damaged file that fails is kept.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "credits/farewell_console.h"
#include "machine/vga/video_memory.h"
#include "run_program.h"
#include "show/show_length.h"

namespace fs = std::filesystem;

namespace {
// A whole unpaced show takes well under a second, under a sanitizer a few:
// a run still going after this has hung.
constexpr auto kRunLimit = std::chrono::seconds(30);
constexpr int kDefaultCases = 24;
constexpr uint64_t kDefaultSeed = 1990;

uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return *end == '\0' ? value : fallback;
}

// SplitMix64: the same numbers on every host and library, so a case is
// named by its seed, its file and its number alone.
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
  bool OneIn(size_t n) { return Below(n) == 0; }

 private:
  uint64_t state_;
};

uint64_t CaseSeed(uint64_t seed, const std::string& file, int index) {
  uint64_t h = seed ^ 0xCBF29CE484222325ULL;
  for (unsigned char c : file) h = (h ^ c) * 0x100000001B3ULL;
  return h ^ (static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ULL);
}

std::string Hex(size_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%zx", value);
  return text;
}

// A place in the file, often in the picture header, where a changed byte
// decides the most.
size_t Place(Numbers& n, size_t size) { return n.OneIn(2) ? n.Below(std::min<size_t>(size, 7)) : n.Below(size); }

// One random damage; returns what was done, to name the case.
std::string Damage(std::string& bytes, Numbers& n) {
  std::string done;
  const int steps = n.OneIn(4) ? 2 : 1;
  for (int step = 0; step < steps; ++step) {
    if (!done.empty()) done += ", then ";
    switch (n.Below(4)) {
      case 0: {  // cut short, most often inside or just after the header
        const size_t size = n.OneIn(2) ? n.Below(std::min<size_t>(bytes.size(), 16)) : n.Below(bytes.size());
        bytes.resize(size);
        done += "cut to " + std::to_string(size) + " bytes";
        break;
      }
      case 1: {  // bytes changed
        if (bytes.empty()) {
          done += "nothing to change";
          break;
        }
        const size_t count = 1 + n.Below(8);
        done += "changed at";
        for (size_t i = 0; i < count; ++i) {
          const size_t at = Place(n, bytes.size());
          bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1 + n.Below(255)));
          done += " " + Hex(at);
        }
        break;
      }
      case 2: {  // grown by random bytes
        const size_t extra = 1 + (n.OneIn(2) ? n.Below(16) : n.Below(1 << 17));
        for (size_t i = 0; i < extra; ++i) bytes += static_cast<char>(n.Next());
        done += "grown by " + std::to_string(extra) + " bytes";
        break;
      }
      default: {  // a header word set to a value at an edge
        static const unsigned kEdges[] = {0, 1, 7, 0x7FFF, 0x8000, 0xA000, 0xA001, 0xFA00, 0xFA01, 0xFFFF};
        if (bytes.size() < 7) bytes.resize(7, '\0');
        const size_t at = 1 + 2 * n.Below(3);  // segment, offset or length
        const unsigned value = n.OneIn(3) ? static_cast<unsigned>(n.Below(0x10000))
                                          : kEdges[n.Below(std::size(kEdges))];
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
        done += "word at " + std::to_string(at) + " set to " + Hex(value);
        break;
      }
    }
  }
  return done;
}

// Whether the show must stop at this picture: too short for its header or
// its data, or data that would land outside the screen's 64 KiB window.
bool PictureFails(const std::string& bytes) {
  if (bytes.size() < 7) return true;
  auto word = [&](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
  const unsigned segment = word(1), offset = word(3), length = word(5);
  return segment != kVideoSegment || offset + length > kVideoSegmentBytes || bytes.size() - 7 < length;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What is wrong with one run on a damaged file; "" if nothing.
std::string Verdict(const std::optional<int>& raw, bool mustFail, const std::string& file, const std::string& trace,
                    const std::string& out, const std::string& err) {
  if (!raw) return "still running after " + std::to_string(kRunLimit.count()) + " s";
  if (WIFSIGNALED(*raw)) return "killed by signal " + std::to_string(WTERMSIG(*raw));
  if (err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos)
    return "a sanitizer's report:\n" + err;
  const int status = WEXITSTATUS(*raw);
  const std::vector<std::string> lines = Lines(trace);
  const std::string exit = lines.empty() ? "" : lines.back();
  const std::string errorEvent = "{\"event\":\"error\",\"message\":\"Bad file mode in module TARNWICK at address ";
  if (!mustFail) {
    if (status != 0) return "exit status " + std::to_string(status) + " for a file the show can play:\n" + err;
    if (exit.rfind("{\"event\":\"exit\",\"status\":0,\"frame\":" + std::to_string(kShowFrames) + ",", 0) != 0)
      return "the trace does not end with the whole show's exit: " + exit;
    if (trace.find("\"event\":\"error\"") != std::string::npos) return "an error report in a show that played through";
    if (out != FarewellConsoleText(false)) return "the farewell is not on standard output";
    if (!err.empty()) return "words on standard error: " + err;
    return "";
  }
  if (status != 1) return "exit status " + std::to_string(status) + " where the error report was due:\n" + err;
  if (exit.rfind("{\"event\":\"exit\",\"status\":1,", 0) != 0) return "the trace does not end with the exit: " + exit;
  if (Count(trace, "\"event\":\"error\"") != 1 || Count(trace, errorEvent) != 1)
    return "the trace does not hold the one report \"Bad file mode\"";
  const std::string report = "dat/" + file + ": Bad file mode in module TARNWICK at address ";
  if (err.rfind("tarnwick2d: ", 0) != 0 || err.find(report) == std::string::npos || Count(err, "\n") != 1)
    return "standard error is not the one report line naming " + file + ": " + err;
  if (!out.empty()) return "standard output holds something after a failed show: " + out;
  return "";
}

class DataDamage : public ::testing::TestWithParam<const char*> {};
}  // namespace

TEST_P(DataDamage, EndsWithTheWholeShowOrTheReportNeverACrashOrAHang) {
  const std::string file = GetParam();
  const int cases = static_cast<int>(EnvironmentNumber("TARNWICK_DAMAGE_CASES", kDefaultCases));
  const uint64_t seed = EnvironmentNumber("TARNWICK_DAMAGE_SEED", kDefaultSeed);
  const char* keep = std::getenv("TARNWICK_DAMAGE_KEEP");
  const bool picture = file.ends_with(".bsv");

  ShowFolder folder("damage");
  const fs::path target = folder.path / "dat" / file;
  const std::string original = ReadWholeFile(target);
  ASSERT_FALSE(original.empty());
  std::vector<std::string> faults;
  int failing = 0;
  for (int index = 0; index < cases; ++index) {
    Numbers numbers(CaseSeed(seed, file, index));
    std::string bytes = original;
    const std::string damage = Damage(bytes, numbers);
    std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes;
    const bool mustFail = picture && PictureFails(bytes);
    failing += mustFail;

    ChildProcess::Options options;
    options.folder = folder.path;
    options.output = folder.path / "out.txt";
    options.errors = folder.path / "err.txt";
    ChildProcess program({TARNWICK_BINARY, "--fast", "--display=none", "--trace=t.jsonl", "--data-dir=."}, options);
    const std::optional<int> status = program.Wait(kRunLimit);
    const std::string verdict = Verdict(status, mustFail, file, ReadWholeFile(folder.path / "t.jsonl"),
                                        ReadWholeFile(folder.path / "out.txt"), ReadWholeFile(folder.path / "err.txt"));
    if (!verdict.empty()) {
      std::string name = file + " case " + std::to_string(index) + " (seed " + std::to_string(seed) + ": " + damage +
                         ")";
      if (keep != nullptr && *keep != '\0') {
        const fs::path kept = fs::path(keep) / (file + "-" + std::to_string(seed) + "-" + std::to_string(index));
        std::error_code ignored;
        fs::create_directories(kept.parent_path(), ignored);
        fs::copy_file(target, kept, fs::copy_options::overwrite_existing, ignored);
        name += ", kept as " + kept.string();
      }
      faults.push_back(name + ": " + verdict);
    }
    fs::remove(folder.path / "t.jsonl");
  }
  std::string list;
  for (size_t i = 0; i < faults.size() && i < 10; ++i) list += faults[i] + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << cases << " damaged copies went wrong:\n" << list;
  // The damage reaches both outcomes: a generator that only ever broke the
  // header, or never did, would test half of what it claims.
  if (picture && cases >= kDefaultCases) {
    EXPECT_GT(failing, 0);
    EXPECT_LT(failing, cases);
  }
}

INSTANTIATE_TEST_SUITE_P(EachDataFile, DataDamage,
                         ::testing::Values("1.bsv", "logo.bsv", "logo.pal", "credits.bsv", "credits.pal", "msg.bsv",
                                           "msg.pal", "endback.bsv"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });
