// --record: the raw frames handed to ffmpeg, its command line, and videos
// read back with ffprobe.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "child_process.h"
#include "present/image_resample.h"
#include "platform/dac_colours.h"
#include "present/progress_bar.h"
#include "present/video_frame_yuv.h"
#include "present/video_recorder.h"
#include "run_program.h"
#include "test_frame.h"

namespace fs = std::filesystem;

namespace {

// --- What the encoder is fed ---

TEST(VideoFormat, ContainerFromTheExtension) {
  struct Case {
    const char* file;
    const char* muxer;  // "" when refused
    const char* codec;
  };
  const Case cases[] = {
      {"show.mkv", "matroska", "libx264"}, {"SHOW.MP4", "mp4", "libx264"},    {"a.b.webm", "webm", "libvpx-vp9"},
      {"show.avi", "", ""},                {"mkv", "", ""},                    {"show.mkv.txt", "", ""},
  };
  for (const Case& c : cases) {
    const auto format = VideoFormatFor(c.file);
    if (*c.muxer == '\0') {
      EXPECT_FALSE(format) << c.file;
      continue;
    }
    ASSERT_TRUE(format) << c.file;
    EXPECT_EQ(format->muxer, c.muxer) << c.file;
    EXPECT_NE(std::find(format->encoder.begin(), format->encoder.end(), c.codec), format->encoder.end()) << c.file;
  }
}

TEST(VideoGeometry, SharpWholeFactorsThenExactFourThree) {
  struct Case {
    int scale;
    VideoGeometry expected;
  };
  const Case cases[] = {
      {1, {320, 200, 320, 200, 1}},   {2, {640, 600, 640, 480, 3}},    {3, {960, 800, 960, 720, 4}},
      {4, {1280, 1000, 1280, 960, 5}}, {5, {1600, 1200, 1600, 1200, 6}}, {10, {3200, 2400, 3200, 2400, 12}},
  };
  for (const Case& c : cases) {
    const VideoGeometry g = VideoGeometryFor(c.scale);
    EXPECT_EQ(g.inputWidth, c.expected.inputWidth) << "scale " << c.scale;
    EXPECT_EQ(g.inputHeight, c.expected.inputHeight) << "scale " << c.scale;
    EXPECT_EQ(g.outputWidth, c.expected.outputWidth) << "scale " << c.scale;
    EXPECT_EQ(g.outputHeight, c.expected.outputHeight) << "scale " << c.scale;
    EXPECT_EQ(g.verticalFactor, c.expected.verticalFactor) << "scale " << c.scale;
  }
}

// The value that follows an option in an argument vector, "" if absent.
std::string After(const std::vector<std::string>& args, const std::string& option) {
  const auto it = std::find(args.begin(), args.end(), option);
  return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
}

TEST(FfmpegCommand, NativeFramesAtTheRefreshRateMarkedFourThree) {
  const auto args = FfmpegArguments(*VideoFormatFor("x.mkv"), VideoGeometryFor(1), "out dir/x.mkv.partial");
  EXPECT_EQ(args.front(), "ffmpeg");
  EXPECT_EQ(After(args, "-framerate"), "25175000/359200");
  EXPECT_EQ(After(args, "-pixel_format"), "yuv420p");
  EXPECT_EQ(After(args, "-video_size"), "320x200");
  EXPECT_EQ(After(args, "-i"), "pipe:0");
  EXPECT_EQ(After(args, "-aspect"), "4:3");
  EXPECT_EQ(After(args, "-vf"), "");
  // The format is named, since the working name's extension is not the video's.
  EXPECT_EQ(After(args, "-f"), "rawvideo");
  EXPECT_EQ(args[args.size() - 3], "-f");
  EXPECT_EQ(args[args.size() - 2], "matroska");
  // The path is one argument, spaces and all: no shell ever splits it.
  EXPECT_EQ(args.back(), "out dir/x.mkv.partial");
}

TEST(FfmpegCommand, ScaledFramesAreSmoothedToFourThreeWithSquarePixels) {
  const auto args = FfmpegArguments(*VideoFormatFor("x.webm"), VideoGeometryFor(2), "x.webm.partial");
  EXPECT_EQ(After(args, "-video_size"), "640x600");
  EXPECT_EQ(After(args, "-vf"), "scale=640:480:flags=area,setsar=1");
  EXPECT_EQ(After(args, "-aspect"), "");
}

TEST(VideoGeometry, SquarePixelsKeepEveryPixelSquareAtEveryScale) {
  for (int scale : {1, 2, 3}) {
    const VideoGeometry g = VideoGeometryFor(scale, true);
    EXPECT_EQ(g.inputWidth, 320 * scale);
    EXPECT_EQ(g.inputHeight, 200 * scale);
    EXPECT_EQ(g.outputWidth, g.inputWidth);
    EXPECT_EQ(g.outputHeight, g.inputHeight);
    EXPECT_EQ(g.verticalFactor, scale);
    const auto args = FfmpegArguments(*VideoFormatFor("x.mkv"), g, "x.mkv.partial");
    EXPECT_EQ(After(args, "-vf"), "setsar=1") << "scale " << scale;
    EXPECT_EQ(After(args, "-aspect"), "") << "scale " << scale;
  }
}

TEST(VideoRate, EachVideoFrameShowsTheNewestRefreshAtItsTime) {
  // At the refresh rate itself: one each.
  for (int64_t f : {0, 1, 5000}) EXPECT_EQ(VideoFramesOfRefresh(f, 0, 0), 1);
  // At 60 Hz a refresh lasts 0.856 video frames: most fill one, some none,
  // and over any span the count is the span's length at 60 Hz.
  for (int rate : {60, 50, 30}) {
    int64_t total = 0;
    int most = 0, none = 0;
    for (int64_t f = 2572; f < 3469; ++f) {
      const int n = VideoFramesOfRefresh(f, 2572, rate);
      total += n;
      most = std::max(most, n);
      none += n == 0;
    }
    const double seconds = (3469 - 2572) * 359200.0 / 25175000.0;
    EXPECT_EQ(total, static_cast<int64_t>(std::ceil(seconds * rate))) << rate;
    EXPECT_EQ(most, 1) << rate;
    EXPECT_GT(none, 0) << rate;
  }
  // The first refresh of a clip starts the video at time 0.
  EXPECT_EQ(VideoFramesOfRefresh(2572, 2572, 60), 1);
}

TEST(VideoColour, Bt709StudioRange) {
  struct Case {
    uint8_t r, g, b;
    YuvColour expected;
  };
  const Case cases[] = {
      {0, 0, 0, {16, 128, 128}},     {255, 255, 255, {235, 128, 128}}, {255, 0, 0, {63, 102, 240}},
      {0, 255, 0, {173, 42, 26}},    {0, 0, 255, {32, 240, 118}},      {128, 128, 128, {126, 128, 128}},
  };
  for (const Case& c : cases) {
    const YuvColour yuv = Bt709(c.r, c.g, c.b);
    EXPECT_EQ(yuv.y, c.expected.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(yuv.u, c.expected.u) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(yuv.v, c.expected.v) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// A graphics frame of vertical stripes, colour = column % 4, with a palette
// of black, red, green and white.
struct StripeFrame : TestFrame {
  StripeFrame() {
    for (int i = 0; i < kScreenBytes; ++i) pixels[i] = static_cast<uint8_t>(i % kScreenWidth % 4);
    const uint8_t colours[4][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {63, 63, 63}};
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 3; ++c) dac[3 * i + c] = colours[i][c];
  }
};

TEST(VideoFrame, NativeLumaPerPixelChromaPerTwoByTwo) {
  const StripeFrame stripes;
  std::vector<uint8_t> yuv;
  VideoFrameYuv(stripes.View(), VideoGeometryFor(1), &yuv);
  ASSERT_EQ(yuv.size(), 320u * 200 * 3 / 2);
  const YuvColour black = Bt709(0, 0, 0), red = Bt709(255, 0, 0), green = Bt709(0, 255, 0), white = Bt709(255, 255, 255);
  const YuvColour row[4] = {black, red, green, white};
  for (int y : {0, 1, 199})
    for (int x : {0, 1, 2, 3, 318, 319}) EXPECT_EQ(yuv[y * 320 + x], row[x % 4].y) << x << "," << y;
  const uint8_t* cb = yuv.data() + 320 * 200;
  const uint8_t* cr = cb + 160 * 100;
  // Chroma sample 0 covers black and red, sample 1 green and white.
  EXPECT_EQ(cb[0], (2 * black.u + 2 * red.u + 2) / 4);
  EXPECT_EQ(cr[0], (2 * black.v + 2 * red.v + 2) / 4);
  EXPECT_EQ(cb[1], (2 * green.u + 2 * white.u + 2) / 4);
  EXPECT_EQ(cr[160 * 99 + 159], (2 * green.v + 2 * white.v + 2) / 4);
}

TEST(VideoFrame, ScaledFramesRepeatEachPixelWhole) {
  const StripeFrame stripes;
  std::vector<uint8_t> yuv;
  const VideoGeometry g = VideoGeometryFor(2);  // 640x600: 2 across, 3 down
  VideoFrameYuv(stripes.View(), g, &yuv);
  ASSERT_EQ(yuv.size(), size_t{640} * 600 * 3 / 2);
  const YuvColour colours[4] = {Bt709(0, 0, 0), Bt709(255, 0, 0), Bt709(0, 255, 0), Bt709(255, 255, 255)};
  for (int y : {0, 2, 3, 599})
    for (int x = 0; x < 16; ++x) ASSERT_EQ(yuv[y * 640 + x], colours[(x / 2) % 4].y) << x << "," << y;
  // Every chroma sample now lies inside one source pixel.
  const uint8_t* cb = yuv.data() + 640 * 600;
  for (int x = 0; x < 8; ++x) EXPECT_EQ(cb[x], colours[x % 4].u) << x;
}

TEST(VideoFrame, EveryScaleMatchesPixelByPixelEnlargement) {
  // A busy picture and palette, against the plain definition: output pixel
  // (x, y) shows source pixel (x / across, y / down); chroma is the mean of
  // the 2x2 output pixels it covers.
  StripeFrame frame;
  for (int i = 0; i < kScreenBytes; ++i) frame.pixels[i] = static_cast<uint8_t>((i * 7 + i / 320 * 13) % 256);
  for (int i = 0; i < 768; ++i) frame.dac[i] = static_cast<uint8_t>((i * 29) % 64);
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    const VideoGeometry g = VideoGeometryFor(scale);
    std::vector<uint8_t> yuv;
    VideoFrameYuv(frame.View(), g, &yuv);
    auto colour = [&](int x, int y) {
      const uint8_t index = frame.pixels[(y / g.verticalFactor) * 320 + x / scale];
      return Bt709(DacTo8Bit(frame.dac[3 * index]), DacTo8Bit(frame.dac[3 * index + 1]),
                   DacTo8Bit(frame.dac[3 * index + 2]));
    };
    const int w = g.inputWidth, h = g.inputHeight;
    ASSERT_EQ(yuv.size(), size_t(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(yuv[size_t(y) * w + x], colour(x, y).y) << x << "," << y;
    const uint8_t* cb = yuv.data() + size_t(w) * h;
    const uint8_t* cr = cb + size_t(w / 2) * (h / 2);
    for (int y = 0; y < h / 2; ++y) {
      for (int x = 0; x < w / 2; ++x) {
        const YuvColour a = colour(2 * x, 2 * y), b = colour(2 * x + 1, 2 * y), c = colour(2 * x, 2 * y + 1),
                         d = colour(2 * x + 1, 2 * y + 1);
        ASSERT_EQ(cb[size_t(y) * (w / 2) + x], (a.u + b.u + c.u + d.u + 2) / 4) << x << "," << y;
        ASSERT_EQ(cr[size_t(y) * (w / 2) + x], (a.v + b.v + c.v + d.v + 2) / 4) << x << "," << y;
      }
    }
  }
}

TEST(VideoFrame, TextScreenIsRenderedAtTheVideoSize) {
  StripeFrame frame;
  // A white block character in the top left cell, the rest blank.
  frame.text[0] = 0xDB;
  frame.text[1] = 0x0F;
  std::vector<uint8_t> yuv;
  VideoFrameYuv(frame.View(ScreenMode::Text), VideoGeometryFor(1), &yuv);
  ASSERT_EQ(yuv.size(), 320u * 200 * 3 / 2);
  // The 9x16 cell becomes 4x8 at 320x200.
  EXPECT_EQ(yuv[0], 235);
  EXPECT_EQ(yuv[3 * 320 + 3], 235);
  EXPECT_EQ(yuv[100 * 320 + 160], 16);
  EXPECT_EQ(yuv[320 * 200 + 50 * 160 + 80], 128);
}

TEST(ImageResample, EachTargetPixelAveragesTheAreaItCovers) {
  // Three grey pixels into two: 1.5 source pixels each, split in the middle one.
  RgbImage row{3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180}};
  const RgbImage two = ResampleImage(row, 2, 1);
  EXPECT_EQ(two.rgb, (std::vector<uint8_t>{30, 30, 30, 150, 150, 150}));
  // Down by two in both directions: plain 2x2 means, each channel apart.
  RgbImage square{2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}};
  EXPECT_EQ(ResampleImage(square, 1, 1).rgb, (std::vector<uint8_t>{128, 128, 128}));
  // The same size changes nothing; up by whole factors repeats pixels.
  EXPECT_EQ(ResampleImage(square, 2, 2).rgb, square.rgb);
  const RgbImage big = ResampleImage(row, 6, 2);
  EXPECT_EQ(big.rgb[0], 0);
  EXPECT_EQ(big.rgb[3 * 3], 90);
  EXPECT_EQ(big.rgb[(6 + 5) * 3], 180);
}

TEST(ProgressLine, PercentFramesAndSpeed) {
  EXPECT_EQ(ProgressLine("recording a.mkv", 500, 1000, false, 7.0, 0.5),
            "recording a.mkv [###############---------------]  50%  500/1000 frames  14.0x real time");
  // A show longer than expected stays below 100% until it is done.
  EXPECT_EQ(ProgressLine("r", 1200, 1000, false, 17.0, 1.0),
            "r [#############################-]  99%  1200/1000 frames  17.0x real time");
  EXPECT_EQ(ProgressLine("r", 1200, 1000, true, 17.0, 0.0), "r [##############################] 100%  1200 frames");
}

// --- Videos made by the program ---

struct Probe {
  std::map<std::string, std::string> fields;
  std::string operator[](const std::string& key) const {
    const auto it = fields.find(key);
    return it == fields.end() ? "" : it->second;
  }
};

Probe ProbeVideo(const fs::path& file) {
  const std::string text =
      ToolOutput({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                  "stream=codec_name,nb_read_frames,r_frame_rate,width,height,display_aspect_ratio,sample_aspect_ratio",
                  "-of", "default=noprint_wrappers=1", file.string()});
  Probe probe;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) probe.fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return probe;
}

int TraceFrames(const fs::path& trace) {
  std::stringstream lines(ReadWholeFile(trace));
  int frames = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find("\"event\":\"frame\"") != std::string::npos) ++frames;
  return frames;
}

double Rate(const std::string& fraction) {
  const size_t slash = fraction.find('/');
  if (slash == std::string::npos) return 0;
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

class Recording : public testing::Test {
 protected:
  void SetUp() override {
    if (!ToolInstalled("ffmpeg") || !ToolInstalled("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  }
  // Nothing but the finished video (or nothing at all) is left behind.
  static void ExpectNoWorkingFile(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
  }
};

TEST_F(Recording, WholeShowEveryRefreshOneFrameAtTheExactRate) {
  ShowFolder folder("record-mp4");
  const ProgramRun run = RunProgram(folder.path, "--record=show.mp4 --trace=t.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  const Probe probe = ProbeVideo(folder.path / "show.mp4");
  EXPECT_EQ(probe["codec_name"], "h264");
  EXPECT_EQ(probe["nb_read_frames"], std::to_string(TraceFrames(folder.path / "t.jsonl")));
  // 25175000 / 359200 in lowest terms: MP4 keeps the rate exactly.
  EXPECT_EQ(probe["r_frame_rate"], "125875/1796");
  EXPECT_EQ(probe["width"], "320");
  EXPECT_EQ(probe["height"], "200");
  EXPECT_EQ(probe["display_aspect_ratio"], "4:3");
  EXPECT_NE(run.err.find("100%"), std::string::npos) << run.err;
  ExpectNoWorkingFile(folder.path);
}

TEST_F(Recording, MatroskaFromALaterSection) {
  ShowFolder folder("record-mkv");
  const ProgramRun run = RunProgram(folder.path, "--record=end.mkv --from=farewell --trace=t.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  const Probe probe = ProbeVideo(folder.path / "end.mkv");
  const int frames = TraceFrames(folder.path / "t.jsonl");
  EXPECT_GT(frames, 600);  // the farewell's ten seconds
  EXPECT_EQ(probe["nb_read_frames"], std::to_string(frames));
  // Matroska counts time in milliseconds, so the rate read back is rounded.
  EXPECT_NEAR(Rate(probe["r_frame_rate"]), 25175000.0 / 359200.0, 1e-4);
  EXPECT_EQ(probe["display_aspect_ratio"], "4:3");
  ExpectNoWorkingFile(folder.path);
}

TEST_F(Recording, ScaledWebmIsSquarePixelsAtFourThree) {
  ShowFolder folder("record-webm");
  const ProgramRun run = RunProgram(folder.path, "--record=end.webm --record-scale=2 --from=farewell --trace=t.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  const Probe probe = ProbeVideo(folder.path / "end.webm");
  EXPECT_EQ(probe["codec_name"], "vp9");
  EXPECT_EQ(probe["width"], "640");
  EXPECT_EQ(probe["height"], "480");
  EXPECT_EQ(probe["sample_aspect_ratio"], "1:1");
  EXPECT_EQ(probe["nb_read_frames"], std::to_string(TraceFrames(folder.path / "t.jsonl")));
}

TEST_F(Recording, AClipFromOneSectionToAnotherAtEachRate) {
  ShowFolder folder("record-clip");
  // The tunnel's first frame to the message's first frame, from the unbroken show.
  ASSERT_EQ(RunProgram(folder.path, "--fast --display=none --trace=t.jsonl").status, 0);
  long long tunnel = -1, message = -1;
  std::stringstream lines(ReadWholeFile(folder.path / "t.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"name\":\"tunnel\"") != std::string::npos) tunnel = std::stoll(line.substr(line.find("\"frame\":") + 8));
    if (line.find("\"name\":\"message\"") != std::string::npos) message = std::stoll(line.substr(line.find("\"frame\":") + 8));
  }
  ASSERT_GT(message, tunnel);
  const double seconds = (message - tunnel) * 359200.0 / 25175000.0;
  const struct {
    const char* options;
    const char* file;
    long long frames;
    const char* rate;
    const char* size;
  } cases[] = {
      {"", "clip.mp4", message - tunnel, "125875/1796", "320x200"},
      {"--record-rate=60", "clip60.mp4", std::llround(std::ceil(seconds * 60)), "60/1", "320x200"},
      {"--record-rate=50", "clip50.mkv", std::llround(std::ceil(seconds * 50)), "50/1", "320x200"},
      {"--record-rate=30 --square-pixels --record-scale=2", "clip30.mp4", std::llround(std::ceil(seconds * 30)),
       "30/1", "640x400"},
  };
  for (const auto& c : cases) {
    const ProgramRun run =
        RunProgram(folder.path, std::string("--from=tunnel --to=message --record=") + c.file + " " + c.options);
    ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
    const Probe probe = ProbeVideo(folder.path / c.file);
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(c.frames)) << c.file;
    EXPECT_EQ(probe["width"] + "x" + probe["height"], c.size) << c.file;
    // Matroska keeps milliseconds, so only MP4 gives the rate back exactly.
    if (std::string(c.file).find(".mp4") != std::string::npos) {
      EXPECT_EQ(probe["r_frame_rate"], c.rate) << c.file;
    }
    const std::string duration = ToolOutput({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                             "csv=p=0", (folder.path / c.file).string()});
    // Every video frame lasts 1 / rate; the container rounds to its own
    // time base (Matroska: milliseconds).
    EXPECT_NEAR(std::stod(duration), c.frames / Rate(c.rate), 0.002) << c.file;
  }
  EXPECT_EQ(ProbeVideo(folder.path / "clip30.mp4")["sample_aspect_ratio"], "1:1");
}

TEST_F(Recording, FailuresEndWithAMessageAndNoVideo) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    rlim_t fileSizeLimit;
    const char* message;
  };
  const Case cases[] = {
      {"no ffmpeg", {"--record=show.mkv"}, {"PATH=/nonexistent"}, RLIM_INFINITY, "ffmpeg"},
      {"no such folder", {"--record=missing/show.mkv"}, {}, RLIM_INFINITY, "missing/show.mkv"},
      {"unknown container", {"--record=show.avi"}, {}, RLIM_INFINITY, ".mkv, .mp4 or .webm"},
      // A file size limit stands in for a full disk: ffmpeg's writes fail.
      {"disk full", {"--record=show.mkv"}, {}, 64 * 1024, "recording failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("record-fail");
    std::vector<std::string> argv = {TARNWICK_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildProcess::Options options;
    options.folder = folder.path;
    options.environment = c.environment;
    options.errors = folder.path / "err.txt";
    options.fileSizeLimit = c.fileSizeLimit;
    ChildProcess program(argv, options);
    const auto status = program.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << *status;
    const std::string err = ReadWholeFile(folder.path / "err.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(folder.path / "show.mkv"));
    ExpectNoWorkingFile(folder.path);
  }
}

TEST_F(Recording, CtrlCAbandonsTheVideo) {
  ShowFolder folder("record-stop");
  ChildProcess::Options options;
  options.folder = folder.path;
  options.errors = folder.path / "err.txt";
  ChildProcess program({TARNWICK_BINARY, "--record=show.mkv"}, options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(folder.path / "show.mkv.partial") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(program.Running()) << "the recording ended before it could be stopped";
  program.Signal(SIGINT);
  const auto status = program.Wait(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 130) << *status;
  EXPECT_FALSE(fs::exists(folder.path / "show.mkv"));
  ExpectNoWorkingFile(folder.path);
}

}  // namespace
