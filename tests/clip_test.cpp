// --record=clip.gif / clip.webp: when each picture starts, and the clips
// decoded by Pillow, picture for picture, against the --frames PNGs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "child_process.h"
#include "present/common/image_resample.h"
#include "present/common/sharp_scaler.h"
#include "present/export/clip_timeline.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRefreshMicros = 359200.0 * 1e6 / 25175000.0;

struct Placed {
  int64_t micros = 0;  // the refresh's true time
  int64_t start = 0;   // where its picture starts
};

// Runs the timeline over changes at the given refreshes (a clip ending at
// refresh `end`): what each picture shows and where, and the total length.
std::vector<Placed> Schedule(int64_t unit, const std::vector<int64_t>& refreshes, int64_t end, int64_t* total) {
  ClipTimeline timeline(unit);
  std::vector<Placed> waiting, shown;
  int64_t sum = 0;
  auto take = [&] {
    while (timeline.HasSettled()) {
      const ClipTimeline::Picture p = timeline.TakeSettled();
      // Each start is the sum of the delays before it.
      EXPECT_EQ(p.start * unit, sum);
      if (refreshes.size() > 1) {
        EXPECT_GE(p.delay * unit, ClipTimeline::kShortestMicros);
      }
      sum += p.delay * unit;
      shown.push_back({waiting.front().micros, p.start * unit});
      waiting.erase(waiting.begin());
    }
  };
  for (int64_t r : refreshes) {
    const int64_t micros = std::llround(r * kRefreshMicros);
    if (timeline.Add(micros)) waiting.emplace_back();
    waiting.back().micros = micros;
    take();
  }
  for (int dropped = timeline.End(std::llround(end * kRefreshMicros)); dropped > 0; --dropped) waiting.pop_back();
  take();
  *total = sum;
  return shown;
}

TEST(ClipTimeline, PicturesAtLeast20MsApartEachTheNewestRefreshWithin10Ms) {
  struct Case {
    const char* what;
    std::vector<int64_t> refreshes;
    int64_t end;
  };
  std::vector<int64_t> every, everyOther;
  for (int64_t r = 0; r < 700; ++r) every.push_back(r);
  for (int64_t r = 0; r < 700; r += 2) everyOther.push_back(r);
  const Case cases[] = {
      {"a change every refresh", every, 700},
      {"every other refresh", everyOther, 701},
      // A fade of quick steps, a hold, and a change in the clip's last refresh.
      {"a burst and a hold", {0, 1, 2, 3, 200, 201, 698}, 699},
      {"one picture", {0}, 1},
  };
  for (int64_t unit : {10000, 1000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unit == 10000 ? " (GIF)" : " (WebP)"));
      int64_t total = 0;
      const std::vector<Placed> shown = Schedule(unit, c.refreshes, c.end, &total);
      ASSERT_FALSE(shown.empty());
      // The clip's length to half the grid; a single picture however short.
      const double length = c.end * kRefreshMicros;
      if (c.refreshes.size() > 1) {
        EXPECT_LE(std::abs(total - length), unit / 2 + 1);
      } else {
        EXPECT_GT(total, 0);
      }
      for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_LE(std::abs(shown[i].start - shown[i].micros), ClipTimeline::kToleranceMicros) << i;
        if (i > 0) {
          EXPECT_GT(shown[i].micros, shown[i - 1].micros) << i;
        }
        // No change came between the one shown and the picture's start.
        for (int64_t r : c.refreshes) {
          const int64_t micros = std::llround(r * kRefreshMicros);
          EXPECT_FALSE(micros > shown[i].micros && micros <= shown[i].start) << i << " hides refresh " << r;
        }
      }
      // At 70 changes a second, 50 pictures a second.
      if (c.refreshes == every) {
        EXPECT_NEAR(shown.size() / (length / 1e6), 50, 1);
      }
    }
  }
}

// --- Clips made by the program, decoded by Pillow ---

const char kPython[] = "/usr/bin/python3";

bool PillowInstalled() {
  return fs::exists(kPython) &&
         ToolOutput({kPython, "-c", "import PIL.WebPImagePlugin, PIL.GifImagePlugin; print('yes')"}) == "yes\n";
}

std::vector<std::string> Words(const std::string& line) {
  std::stringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::stringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Script() { return std::string(TARNWICK_SOURCE_DIR) + "/tests/clip_frames.py"; }

struct Decoded {
  int width = 0, height = 0, loop = -1;
  std::vector<int> durations;  // milliseconds
};

Decoded Decode(const fs::path& clip, const std::string& out) {
  const std::vector<std::string> lines = Lines(ToolOutput({kPython, Script(), clip.string(), out}));
  Decoded d;
  if (lines.empty()) return d;
  const auto head = Words(lines[0]);
  d.width = std::stoi(head.at(0));
  d.height = std::stoi(head.at(1));
  d.loop = std::stoi(head.at(2));
  for (size_t i = 1; i < lines.size(); ++i) d.durations.push_back(std::stoi(lines[i]));
  return d;
}

int64_t ExitFrame(const fs::path& trace) {
  for (const std::string& line : Lines(ReadWholeFile(trace)))
    if (line.find("\"event\":\"exit\"") != std::string::npos)
      return std::stoll(line.substr(line.find("\"frame\":") + 8));
  return -1;
}

double SaidLength(const std::string& err) {
  const size_t at = err.find("tarnwick2d: recorded ");
  if (at == std::string::npos) return -1;
  return std::stod(err.substr(err.find('(', at) + 1));
}

// A --frames PNG as the clip should show it at width x height: the picture
// itself, its pixels as whole blocks, or the window's sharp 4:3
// enlargement; a text screen averaged to the size.
std::string Expected(const std::string& rgb, int pngWidth, int pngHeight, int width, int height, bool fourThree) {
  if (pngWidth == width && pngHeight == height) return rgb;
  if (pngWidth != 320) {
    RgbImage text{pngWidth, pngHeight, std::vector<uint8_t>(rgb.begin(), rgb.end())};
    const RgbImage out = ResampleImage(text, width, height);
    return std::string(out.rgb.begin(), out.rgb.end());
  }
  std::vector<uint32_t> source(320 * 200), out(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = uint32_t(uint8_t(rgb[3 * i])) << 16 | uint32_t(uint8_t(rgb[3 * i + 1])) << 8 | uint8_t(rgb[3 * i + 2]);
  if (fourThree) {
    SharpScaler scaler;
    scaler.Scale(source.data(), 320, 200, {out.data(), width, width, height});
  } else {
    const int n = width / 320;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out[size_t(y) * width + x] = source[size_t(y / n) * 320 + x / n];
  }
  std::string bytes(out.size() * 3, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    bytes[3 * i] = char(out[i] >> 16);
    bytes[3 * i + 1] = char(out[i] >> 8);
    bytes[3 * i + 2] = char(out[i]);
  }
  return bytes;
}

// Whether two pictures are the same, or with `mixedLinesApart` nearly so:
// each component within 48, and on average within 1.
bool Same(const std::string& expected, const std::string& decoded, bool mixedLinesApart) {
  if (expected.size() != decoded.size()) return false;
  if (!mixedLinesApart) return expected == decoded;
  int64_t sum = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const int d = std::abs(int(uint8_t(expected[i])) - int(uint8_t(decoded[i])));
    if (d > 48) return false;
    sum += d;
  }
  return sum < static_cast<int64_t>(expected.size());
}

class Clip : public testing::Test {
 protected:
  void SetUp() override {
    if (!PillowInstalled()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  }
};

TEST_F(Clip, EveryPictureIsTheFramesPngOfItsRefreshAtItsTime) {
  struct Case {
    const char* file;
    const char* span;
    const char* options;
    int width, height;
    // A GIF holds 256 colours a picture: a 4:3 enlargement's lines that mix
    // two rows bring more, and the least used come out as the nearest.
    bool mixedLinesApart = false;
  };
  const Case cases[] = {
      // Fades: a palette of its own in nearly every picture.
      {"fade.gif", "--from=opening --to=00:02.00", "", 320, 200},
      {"tunnel.webp", "--from=tunnel --to=00:38.00", "", 320, 200},
      {"fire.gif", "--from=fire --to=00:24.80", "--record-scale=2 --square-pixels", 640, 400},
      {"torus.webp", "--from=torus-1 --to=00:21.90", "--record-scale=2", 640, 480},
      {"logo.gif", "--from=logo --to=00:07.50", "--record-scale=3", 960, 720, true},
      // The text screen, averaged down to 320x200.
      {"farewell.gif", "--from=farewell", "", 320, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ShowFolder folder("clip");
    const ProgramRun run = RunProgram(
        folder.path, std::string(c.span) + " " + c.options + " --record=" + c.file + " --frames=f --trace=t.jsonl");
    ASSERT_EQ(run.status, 0) << run.err;
    fs::create_directory(folder.path / "d");
    fs::create_directory(folder.path / "p");
    const Decoded clip = Decode(folder.path / c.file, (folder.path / "d").string());
    EXPECT_EQ(clip.width, c.width);
    EXPECT_EQ(clip.height, c.height);
    EXPECT_EQ(clip.loop, 0);  // for ever
    ASSERT_FALSE(clip.durations.empty());

    // The refreshes where the picture changed, as the frames folder has them.
    struct Change {
      int64_t frame;
      int width, height;
      std::string rgb;
    };
    std::vector<Change> changes;
    for (const std::string& line :
         Lines(ToolOutput({kPython, Script(), "--pngs", (folder.path / "f").string(), (folder.path / "p").string()}))) {
      const auto w = Words(line);
      changes.push_back({std::stoll(w[0]), std::stoi(w[1]), std::stoi(w[2]), ""});
    }
    ASSERT_FALSE(changes.empty());
    const int64_t first = changes.front().frame, end = ExitFrame(folder.path / "t.jsonl");
    auto micros = [&](int64_t frame) { return std::llround((frame - first) * kRefreshMicros); };

    int64_t start = 0;  // of each picture, in milliseconds
    size_t shownBefore = 0;
    const bool fourThree = c.height == c.width * 3 / 4;
    for (size_t i = 0; i < clip.durations.size(); ++i) {
      SCOPED_TRACE("picture " + std::to_string(i) + " at " + std::to_string(start) + " ms");
      EXPECT_GE(clip.durations[i], 20);
      char name[16];
      std::snprintf(name, sizeof name, "%06d.rgb", static_cast<int>(i));
      const std::string decoded = ReadWholeFile(folder.path / "d" / name);
      // The newest change at or before the picture's start, or one up to
      // 10 ms after it; the one it shows is one of those, and none is left out
      // between the last picture's and this one's.
      size_t shown = changes.size();
      for (size_t k = shownBefore; k < changes.size() && micros(changes[k].frame) <= start * 1000 + 10000; ++k) {
        if (std::abs(micros(changes[k].frame) - start * 1000) > 10000 && micros(changes[k].frame) > start * 1000) break;
        Change& change = changes[k];
        if (change.rgb.empty()) {
          std::snprintf(name, sizeof name, "%06lld.rgb", static_cast<long long>(change.frame));
          change.rgb = ReadWholeFile(folder.path / "p" / name);
        }
        if (Same(Expected(change.rgb, change.width, change.height, c.width, c.height, fourThree), decoded,
                 c.mixedLinesApart))
          shown = k;
      }
      ASSERT_LT(shown, changes.size()) << "no refresh within 10 ms shows this picture";
      EXPECT_LE(std::abs(micros(changes[shown].frame) - start * 1000), 10000);
      // It is the newest at its start: no change came between it and then.
      if (shown + 1 < changes.size()) {
        EXPECT_FALSE(micros(changes[shown + 1].frame) <= start * 1000) << "an older picture at its time";
      }
      shownBefore = shown + 1;
      start += clip.durations[i];
    }
    // As long as the clip, to 10 ms, and the success line says so.
    EXPECT_NEAR(start / 1000.0, (end - first) * kRefreshMicros / 1e6, 0.01);
    EXPECT_NEAR(SaidLength(run.err), start / 1000.0, 0.0051) << run.err;
    EXPECT_EQ(run.err.find(".partial"), std::string::npos);
  }
}

TEST_F(Clip, WholeShowGifAtMost50PicturesASecondAndTheShowsLength) {
  ShowFolder folder("clip-show");
  const ProgramRun run = RunProgram(folder.path, "--record=show.gif --trace=t.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  const Decoded clip = Decode(folder.path / "show.gif", "-");
  int64_t total = 0;
  for (int d : clip.durations) {
    EXPECT_GE(d, 2 * 10);
    total += d;
  }
  EXPECT_NEAR(total / 1000.0, ExitFrame(folder.path / "t.jsonl") * kRefreshMicros / 1e6, 0.01);
  EXPECT_NEAR(SaidLength(run.err), total / 1000.0, 0.0051) << run.err;
}

}  // namespace
