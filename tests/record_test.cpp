// --record: the raw frames handed to ffmpeg, its command line, and videos
// read back with ffprobe.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "child_process.h"
#include "machine/vga/dac_colours.h"
#include "png_reading.h"
#include "present/common/image_resample.h"
#include "present/common/presenter_options.h"
#include "present/export/progress_bar.h"
#include "present/export/video_frame_yuv.h"
#include "present/export/video_recorder.h"
#include "row_phases.h"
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
      {"show.mkv", "matroska", "libx264"},
      {"SHOW.MP4", "mp4", "libx264"},
      {"a.b.webm", "webm", "libvpx-vp9"},
      {"show.avi", "", ""},
      {"mkv", "", ""},
      {"show.mkv.txt", "", ""},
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
  // Every name the command line lets through is a clip made in the program or has a format.
  for (std::string_view extension : kRecordExtensions) {
    const std::string file = "show" + std::string(extension);
    EXPECT_TRUE(IsAnimationFile(file) || VideoFormatFor(file)) << extension;
  }
}

TEST(VideoGeometry, NativeOrSquarePixelsAtFourThree) {
  const struct {
    int scale, width, height;
  } cases[] = {{1, 320, 200}, {2, 640, 480}, {3, 960, 720}, {4, 1280, 960}, {10, 3200, 2400}};
  for (const auto& c : cases) {
    const VideoGeometry g = VideoGeometryFor(c.scale);
    EXPECT_EQ(g.width, c.width) << "scale " << c.scale;
    EXPECT_EQ(g.height, c.height) << "scale " << c.scale;
  }
}

// The value that follows an option in an argument vector, "" if absent.
std::string After(const std::vector<std::string>& args, const std::string& option) {
  const auto it = std::find(args.begin(), args.end(), option);
  return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
}

TEST(FfmpegCommand, TimedFramesInAtTheRefreshRateMarkedFourThree) {
  const auto args = FfmpegArguments(*VideoFormatFor("x.mkv"), VideoGeometryFor(1), "/out dir/x.mkv.partial-a1");
  EXPECT_EQ(args.front(), "ffmpeg");
  // The frames come with their times, which pass through unchanged, in
  // refreshes; the rate is the refresh rate.
  EXPECT_EQ(After(args, "-i"), "pipe:0");
  EXPECT_EQ(After(args, "-f"), "matroska");
  EXPECT_EQ(After(args, "-fps_mode"), "passthrough");
  EXPECT_EQ(After(args, "-enc_time_base"), "359200/25175000");
  EXPECT_EQ(After(args, "-r"), "25175000/359200");
  EXPECT_EQ(After(args, "-aspect"), "4:3");
  // No filter: the frames arrive at their final size, the shape is the container's.
  EXPECT_EQ(After(args, "-vf"), "");
  EXPECT_EQ(After(args, "-video_track_timescale"), "");
  // The format is named, since the working name's extension is not the video's.
  EXPECT_EQ(args[args.size() - 3], "-f");
  EXPECT_EQ(args[args.size() - 2], "matroska");
  // The path is one argument, spaces and all: no shell ever splits it, and
  // behind "file:" ffmpeg reads no protocol or option into it.
  EXPECT_EQ(args.back(), "file:/out dir/x.mkv.partial-a1");
  // MP4 counts in 1/125875 s, so that every refresh falls on a whole tick.
  const auto mp4 = FfmpegArguments(*VideoFormatFor("x.mp4"), VideoGeometryFor(1), "x.mp4.partial");
  EXPECT_EQ(After(mp4, "-video_track_timescale"), "125875");
}

TEST(FfmpegCommand, AtAConstantRateH264EncodesOnlyChangesAndTheMuxGivesEachFrameItsTime) {
  VideoFormat format = *VideoFormatFor("x.mp4");
  format.frameRate = "60";
  format.constantRate = true;
  const auto stream = FfmpegStreamArguments(format, VideoGeometryFor(1));
  // Each picture once, as CAVLC with one reference frame, so that repeats
  // can be spliced in; a key frame at least every 10 s of video.
  EXPECT_EQ(After(stream, "-fps_mode"), "passthrough");
  // (x264 takes only the last -x264-params: the native size's own stays.)
  EXPECT_EQ(After(stream, "-x264-params"), "partitions=none:cabac=0:ref=1");
  EXPECT_EQ(std::count(stream.begin(), stream.end(), "-x264-params"), 1);
  VideoFormat enlarged = *VideoFormatFor("x.mp4", 3);
  enlarged.frameRate = "60";
  enlarged.constantRate = true;
  EXPECT_EQ(After(FfmpegStreamArguments(enlarged, VideoGeometryFor(3)), "-x264-params"), "cabac=0:ref=1");
  EXPECT_EQ(After(stream, "-bf"), "0");
  EXPECT_EQ(After(stream, "-force_key_frames"), "expr:gte(t,n_forced*10)");
  EXPECT_EQ(After(stream, "-color_primaries"), "bt709");
  EXPECT_EQ(After(stream, "-aspect"), "4:3");
  EXPECT_EQ(After(stream, "-movflags"), "");  // the container's, not the stream's
  EXPECT_EQ(stream.back(), "pipe:1");
  const struct {
    const char* file;
    const char* rate;
    const char* timescale;  // "" for none
    const char* times;
  } cases[] = {
      {"x.mp4", "60", "15360", "setts=ts=N*256:duration=256:time_base=1/15360"},
      {"x.mp4", "125875/1796", "125875", "setts=ts=N*1796:duration=1796:time_base=1/125875"},
      {"x.mkv", "50", "", "setts=ts=round(N*1000/50):duration=round((N+1)*1000/50)-round(N*1000/50):time_base=1/1000"},
      {"x.mkv", "125875/1796", "",
       "setts=ts=round(N*1796000/125875):duration=round((N+1)*1796000/125875)-round(N*1796000/125875):time_base=1/"
       "1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + c.rate);
    VideoFormat f = *VideoFormatFor(c.file);
    f.frameRate = c.rate;
    f.constantRate = true;
    const auto mux = FfmpegMuxArguments(f, VideoGeometryFor(2), "/v/x.partial", "/dev/fd/9");
    EXPECT_EQ(After(mux, "-f"), "h264");
    EXPECT_EQ(After(mux, "-framerate"), c.rate);
    EXPECT_EQ(After(mux, "-c:v"), "copy");
    EXPECT_EQ(After(mux, "-map_chapters"), "1");
    EXPECT_EQ(After(mux, "-video_track_timescale"), c.timescale);
    EXPECT_EQ(After(mux, "-bsf:v"), c.times);
    EXPECT_EQ(After(mux, "-aspect"), "640:480");
    EXPECT_EQ(After(mux, "-movflags"), std::string(c.file) == "x.mp4" ? "+faststart" : "");
    EXPECT_EQ(mux.back(), "file:/v/x.partial");
  }
}

TEST(FfmpegCommand, Vp9EncodesOnlyChangesAsShownFramesInIvfAKeyFrameAChunkAndTheMuxGivesEachFrameItsTime) {
  for (const bool lossless : {false, true}) {
    SCOPED_TRACE(lossless ? "lossless" : "at a CRF");
    VideoFormat format = *VideoFormatFor("x.webm", 1, lossless);
    format.frameRate = "60";
    format.constantRate = true;
    ASSERT_TRUE(EncodesVp9(format));
    const auto stream = FfmpegStreamArguments(format, VideoGeometryFor(1));
    // Each picture once, every packet one shown frame (no look-ahead, so no
    // hidden alternate reference frames), in a container split simply into
    // its frames; a key frame where a chunk begins, half a day or more
    // after the one before in the encoder's time.
    EXPECT_EQ(After(stream, "-fps_mode"), "passthrough");
    EXPECT_EQ(After(stream, "-auto-alt-ref"), "0");
    EXPECT_EQ(After(stream, "-lag-in-frames"), "0");
    EXPECT_EQ(After(stream, "-x264-params"), "");
    EXPECT_EQ(After(stream, "-force_key_frames"), "expr:if(isnan(prev_forced_t),1,gte(t-prev_forced_t,32768))");
    EXPECT_EQ(After(stream, "-lossless"), lossless ? "1" : "");
    EXPECT_EQ(After(stream, "-crf"), lossless ? "" : "30");
    EXPECT_EQ(After(stream, "-colorspace"), "bt709");
    EXPECT_EQ(After(stream, "-f"), "matroska");
    EXPECT_EQ(stream[stream.size() - 2], "ivf");
    EXPECT_EQ(stream.back(), "pipe:1");
    const auto mux = FfmpegMuxArguments(format, VideoGeometryFor(2), "/v/x.partial", "/dev/fd/9");
    // IVF numbers its frames itself: no rate for the input.
    EXPECT_EQ(After(mux, "-f"), "ivf");
    EXPECT_EQ(After(mux, "-framerate"), "");
    EXPECT_EQ(After(mux, "-c:v"), "copy");
    EXPECT_EQ(After(mux, "-map_chapters"), "1");
    EXPECT_EQ(After(mux, "-bsf:v"),
              "setts=ts=round(N*1000/60):duration=round((N+1)*1000/60)-round(N*1000/60):time_base=1/1000");
    // The primaries and transfer go in the container, VP9's frames having
    // no room for them.
    EXPECT_EQ(After(mux, "-color_primaries"), "bt709");
    EXPECT_EQ(After(mux, "-color_trc"), "bt709");
    EXPECT_EQ(After(mux, "-color_range"), "tv");
    EXPECT_EQ(After(mux, "-aspect"), "640:480");
    EXPECT_EQ(mux[mux.size() - 2], "webm");
    EXPECT_EQ(mux.back(), "file:/v/x.partial");
    // At the show's own times each frame keeps the time it carries.
    format.frameRate = VideoFrameRate();
    format.constantRate = false;
    const auto own = FfmpegMuxArguments(format, VideoGeometryFor(1), "/v/x.partial", "/dev/fd/9");
    EXPECT_EQ(After(own, "-f"), "ivf");
    EXPECT_EQ(After(own, "-bsf:v"), "");
    EXPECT_EQ(After(own, "-map_chapters"), "1");
    EXPECT_EQ(After(own, "-color_primaries"), "bt709");
    EXPECT_EQ(After(own, "-aspect"), "4:3");
    EXPECT_EQ(own.back(), "file:/v/x.partial");
  }
}

TEST(FfmpegCommand, ScaledFramesArriveAtTheirSizeWithSquarePixels) {
  const auto args = FfmpegArguments(*VideoFormatFor("x.webm", 2), VideoGeometryFor(2), "x.webm.partial");
  EXPECT_EQ(After(args, "-aspect"), "640:480");
  // H.264's preset and CRF by size, as measured.
  const struct {
    int scale;
    const char* preset;
    const char* crf;
  } presets[] = {{1, "veryfast", "16"}, {2, "veryfast", "18"}, {3, "ultrafast", "20"}, {8, "ultrafast", "20"}};
  for (const auto& p : presets) {
    EXPECT_EQ(After(VideoFormatFor("x.mp4", p.scale)->encoder, "-preset"), p.preset) << p.scale;
    EXPECT_EQ(After(VideoFormatFor("x.mkv", p.scale)->encoder, "-crf"), p.crf) << p.scale;
  }
}

TEST(VideoFormat, NativeSizeAndLosslessKeepEveryPixelsColour) {
  const struct {
    const char* file;
    int scale;
    bool lossless;
    const char* pixelFormat;
    const char* losslessOption;  // the option that makes it lossless, "" for none
  } cases[] = {
      {"x.mp4", 1, false, "yuv444p", ""},   {"x.webm", 1, false, "yuv444p", ""},
      {"x.mkv", 2, false, "yuv420p", ""},   {"x.mkv", 1, true, "yuv444p", "-qp"},
      {"x.mp4", 4, true, "yuv444p", "-qp"}, {"x.webm", 2, true, "yuv444p", "-lossless"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " scale " + std::to_string(c.scale) + (c.lossless ? " lossless" : ""));
    const auto format = VideoFormatFor(c.file, c.scale, c.lossless);
    ASSERT_TRUE(format);
    EXPECT_EQ(After(format->encoder, "-pix_fmt"), c.pixelFormat);
    if (*c.losslessOption) {
      EXPECT_EQ(After(format->encoder, c.losslessOption), std::string(c.losslessOption) == "-qp" ? "0" : "1");
      EXPECT_EQ(After(format->encoder, "-crf"), "");
    }
  }
}

TEST(VideoGeometry, SquarePixelsKeepEveryPixelSquareAtEveryScale) {
  for (int scale : {1, 2, 3}) {
    const VideoGeometry g = VideoGeometryFor(scale, true);
    EXPECT_EQ(g.width, 320 * scale);
    EXPECT_EQ(g.height, 200 * scale);
    const auto args = FfmpegArguments(*VideoFormatFor("x.mkv"), g, "x.mkv.partial");
    EXPECT_EQ(After(args, "-aspect"), std::to_string(g.width) + ":" + std::to_string(g.height)) << "scale " << scale;
  }
}

TEST(VideoRate, EachVideoFrameShowsTheNewestRefreshAtItsTime) {
  // Without a constant rate, and at the show's own rate: a frame a refresh.
  for (int64_t f : {0, 1, 5000}) {
    EXPECT_EQ(FirstVideoFrameOf(f, 0, VideoRateOf(0)), f);
    EXPECT_EQ(FirstVideoFrameOf(f + 2572, 2572, VideoRateOf(70)), f);
  }
  EXPECT_EQ(VideoRateText(VideoRateOf(70)), "25175000/359200");
  EXPECT_EQ(VideoRateText(VideoRateOf(60)), "60");
  // At 60 Hz a refresh lasts 0.856 video frames: most fill one, some none,
  // and over any span the count is the span's length at 60 Hz.
  for (int hz : {60, 50, 30}) {
    const VideoRate rate = VideoRateOf(hz);
    int64_t total = 0;
    int64_t most = 0, none = 0;
    for (int64_t f = 2572; f < 3469; ++f) {
      const int64_t n = FirstVideoFrameOf(f + 1, 2572, rate) - FirstVideoFrameOf(f, 2572, rate);
      total += n;
      most = std::max(most, n);
      none += n == 0;
    }
    const double seconds = (3469 - 2572) * 359200.0 / 25175000.0;
    EXPECT_EQ(total, static_cast<int64_t>(std::ceil(seconds * hz))) << hz;
    EXPECT_EQ(most, 1) << hz;
    EXPECT_GT(none, 0) << hz;
  }
  // The first refresh of a clip starts the video at time 0, and video frame
  // 6 (at 0.1 s) shows refresh 7 (0.0999 s to 0.1141 s); refresh 6 (from
  // 0.0856 s) has no frame of its own.
  EXPECT_EQ(FirstVideoFrameOf(2572, 2572, VideoRateOf(60)), 0);
  EXPECT_EQ(FirstVideoFrameOf(2572 + 6, 2572, VideoRateOf(60)), 6);
  EXPECT_EQ(FirstVideoFrameOf(2572 + 7, 2572, VideoRateOf(60)), 6);
  EXPECT_EQ(FirstVideoFrameOf(2572 + 8, 2572, VideoRateOf(60)), 7);
}

TEST(VideoColour, Bt709StudioRange) {
  struct Case {
    uint8_t r, g, b;
    YuvColour expected;
  };
  const Case cases[] = {
      {0, 0, 0, {16, 128, 128}},  {255, 255, 255, {235, 128, 128}}, {255, 0, 0, {63, 102, 240}},
      {0, 255, 0, {173, 42, 26}}, {0, 0, 255, {32, 240, 118}},      {128, 128, 128, {126, 128, 128}},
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
  const YuvColour black = Bt709(0, 0, 0), red = Bt709(255, 0, 0), green = Bt709(0, 255, 0),
                  white = Bt709(255, 255, 255);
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

TEST(VideoFrame, FullChromaGivesEveryPixelItsOwnColour) {
  StripeFrame frame;
  for (int i = 0; i < kScreenBytes; ++i) frame.pixels[i] = static_cast<uint8_t>((i * 7 + i / 320 * 13) % 256);
  for (int i = 0; i < 768; ++i) frame.dac[i] = static_cast<uint8_t>((i * 29) % 64);
  const Frame view = frame.View();
  auto colour = [&](int sx, int sy) {
    const uint8_t index = frame.pixels[sy * 320 + sx];
    return Bt709(view.colours[3 * index], view.colours[3 * index + 1], view.colours[3 * index + 2]);
  };
  // Native, with square pixels at twice the size, and at 1080p: every
  // output pixel wholly inside a source pixel has that pixel's Y', Cb and Cr.
  VideoGeometry native = VideoGeometryFor(1), square = VideoGeometryFor(2, true),
                sized = VideoGeometryForSize(1920, 1080);
  for (VideoGeometry* g : {&native, &square, &sized}) {
    g->fullChroma = true;
    SCOPED_TRACE(std::to_string(g->width) + "x" + std::to_string(g->height));
    std::vector<uint8_t> yuv;
    VideoFrameYuv(view, *g, &yuv);
    const size_t plane = size_t(g->width) * g->height;
    ASSERT_EQ(yuv.size(), 3 * plane);
    const int pw = g->sized ? g->pictureWidth : g->width, ph = g->sized ? g->pictureHeight : g->height;
    for (int sy = 0; sy < 200; sy += 7) {
      for (int sx = 0; sx < 320; sx += 3) {
        // The middle of the source pixel, where no neighbour reaches.
        const int x = g->left + (2 * sx + 1) * pw / 640, y = g->top + (2 * sy + 1) * ph / 400;
        const size_t at = size_t(y) * g->width + x;
        const YuvColour c = colour(sx, sy);
        ASSERT_EQ(yuv[at], c.y) << sx << "," << sy;
        ASSERT_EQ(yuv[plane + at], c.u) << sx << "," << sy;
        ASSERT_EQ(yuv[2 * plane + at], c.v) << sx << "," << sy;
      }
    }
  }
  // Enlarged to 4:3, every plane is mixed across rows as the luma is.
  VideoGeometry scaled = VideoGeometryFor(3);
  std::vector<uint8_t> luma, full;
  VideoFrameYuv(view, scaled, &luma);
  scaled.fullChroma = true;
  VideoFrameYuv(view, scaled, &full);
  const size_t plane = size_t(960) * 720;
  ASSERT_EQ(full.size(), 3 * plane);
  EXPECT_TRUE(std::equal(full.begin(), full.begin() + plane, luma.begin()));
}

TEST(VideoFrame, ScaledFramesRepeatEachPixelWhole) {
  const StripeFrame stripes;
  std::vector<uint8_t> yuv;
  const VideoGeometry g = VideoGeometryFor(2);  // 640x480: 2 across, 2.4 lines a row
  VideoFrameYuv(stripes.View(), g, &yuv);
  ASSERT_EQ(yuv.size(), size_t{640} * 480 * 3 / 2);
  const YuvColour colours[4] = {Bt709(0, 0, 0), Bt709(255, 0, 0), Bt709(0, 255, 0), Bt709(255, 255, 255)};
  for (int y : {0, 1, 2, 479})
    for (int x = 0; x < 16; ++x) ASSERT_EQ(yuv[y * 640 + x], colours[(x / 2) % 4].y) << x << "," << y;
  // Every chroma sample of the first line lies inside one source pixel.
  const uint8_t* cb = yuv.data() + 640 * 480;
  for (int x = 0; x < 8; ++x) EXPECT_EQ(cb[x], colours[x % 4].u) << x;
}

TEST(VideoFrame, EveryScaleMatchesAreaWeightedEnlargement) {
  // A busy picture and palette, against the plain definition: output pixel
  // (x, y) shows source column x / scale and each source row by how much of
  // the line it covers; chroma is the mean of the 2x2 output pixels it
  // covers, computed the same way. Rounding may differ by one.
  StripeFrame frame;
  for (int i = 0; i < kScreenBytes; ++i) frame.pixels[i] = static_cast<uint8_t>((i * 7 + i / 320 * 13) % 256);
  for (int i = 0; i < 768; ++i) frame.dac[i] = static_cast<uint8_t>((i * 29) % 64);
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    const VideoGeometry g = VideoGeometryFor(scale);
    std::vector<uint8_t> yuv;
    VideoFrameYuv(frame.View(), g, &yuv);
    const int w = g.width, h = g.height;
    auto colour = [&](int x, int row) {
      const uint8_t index = frame.pixels[row * 320 + x / scale];
      return Bt709(DacTo8Bit(frame.dac[3 * index]), DacTo8Bit(frame.dac[3 * index + 1]),
                   DacTo8Bit(frame.dac[3 * index + 2]));
    };
    // Component c of output pixel (x, line) as an exact mean over the rows.
    auto mean = [&](int x, int line, int lines, auto component) {
      const double top = line * 200.0 / h, bottom = (line + lines) * 200.0 / h;
      double sum = 0;
      for (int row = static_cast<int>(top); row < 200 && row < bottom; ++row)
        sum += (std::min<double>(row + 1, bottom) - std::max<double>(row, top)) * component(colour(x, row));
      return sum / (bottom - top);
    };
    ASSERT_EQ(yuv.size(), size_t(w) * h * 3 / 2);
    const auto y = [](const YuvColour& c) { return double(c.y); };
    const auto u = [](const YuvColour& c) { return double(c.u); };
    const auto v = [](const YuvColour& c) { return double(c.v); };
    for (int line = 0; line < h; ++line)
      for (int x = 0; x < w; ++x) ASSERT_NEAR(yuv[size_t(line) * w + x], mean(x, line, 1, y), 1.0) << x << "," << line;
    const uint8_t* cb = yuv.data() + size_t(w) * h;
    const uint8_t* cr = cb + size_t(w / 2) * (h / 2);
    for (int line = 0; line < h / 2; ++line) {
      for (int x = 0; x < w / 2; ++x) {
        const double expectedU = (mean(2 * x, 2 * line, 2, u) + mean(2 * x + 1, 2 * line, 2, u)) / 2;
        const double expectedV = (mean(2 * x, 2 * line, 2, v) + mean(2 * x + 1, 2 * line, 2, v)) / 2;
        ASSERT_NEAR(cb[size_t(line) * (w / 2) + x], expectedU, 1.0) << x << "," << line;
        ASSERT_NEAR(cr[size_t(line) * (w / 2) + x], expectedV, 1.0) << x << "," << line;
      }
    }
  }
}

TEST(VideoGeometry, AGivenSizeHoldsThePictureAsLargeAsFitsCentred) {
  const struct {
    int width, height;
    bool square;
    int left, top, pictureWidth, pictureHeight;
  } cases[] = {
      {1920, 1080, false, 240, 0, 1440, 1080},
      {1280, 720, false, 160, 0, 960, 720},
      {3840, 2160, false, 480, 0, 2880, 2160},
      {1920, 1080, true, 96, 0, 1728, 1080},
      // Taller than 4:3: bars above and below; every place and side even.
      {1000, 1000, false, 0, 124, 1000, 750},
      {642, 482, false, 0, 0, 640, 480},
  };
  for (const auto& c : cases) {
    const VideoGeometry g = VideoGeometryForSize(c.width, c.height, c.square);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.square ? " square" : ""));
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.left, c.left);
    EXPECT_EQ(g.top, c.top);
    EXPECT_EQ(g.pictureWidth, c.pictureWidth);
    EXPECT_EQ(g.pictureHeight, c.pictureHeight);
  }
}

TEST(VideoFrame, At1080pEverySourcePixelIsAWholeBlockBetweenBlackBars) {
  StripeFrame frame;
  for (int i = 0; i < kScreenBytes; ++i) frame.pixels[i] = static_cast<uint8_t>((i * 7 + i / 320 * 13) % 256);
  for (int i = 0; i < 768; ++i) frame.dac[i] = static_cast<uint8_t>((i * 29) % 64);
  const VideoGeometry g = VideoGeometryForSize(1920, 1080);
  std::vector<uint8_t> yuv;
  const Frame view = frame.View();  // the 8-bit colours made from the DAC
  VideoFrameYuv(view, g, &yuv);
  ASSERT_EQ(yuv.size(), size_t{1920} * 1080 * 3 / 2);
  const YuvColour black = Bt709(0, 0, 0);
  const uint8_t* cb = yuv.data() + 1920 * 1080;
  for (int y : {0, 539, 1079}) {
    for (int x : {0, 239, 1680, 1919}) {
      EXPECT_EQ(yuv[size_t(y) * 1920 + x], black.y) << x << "," << y;
      EXPECT_EQ(cb[size_t(y / 2) * 960 + x / 2], black.u) << x << "," << y;
    }
  }
  // 4.5 lines across and 5.4 down a source pixel: every line wholly inside
  // one shows that pixel's own colour, untouched by its neighbours.
  for (int sy = 0; sy < 200; ++sy) {
    for (int sx = 0; sx < 320; ++sx) {
      const uint8_t index = frame.pixels[sy * 320 + sx];
      const YuvColour own = Bt709(frame.colours[3 * index], frame.colours[3 * index + 1], frame.colours[3 * index + 2]);
      const int x0 = (sx * 1440 + 319) / 320, x1 = (sx + 1) * 1440 / 320;  // [x0, x1) inside
      const int y0 = (sy * 1080 + 199) / 200, y1 = (sy + 1) * 1080 / 200;
      ASSERT_GE(x1 - x0, 4);
      ASSERT_GE(y1 - y0, 4);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ASSERT_EQ(yuv[size_t(y) * 1920 + 240 + x], own.y) << sx << "," << sy;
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
  EXPECT_EQ(ProgressLine("recording a.mkv", {500, 1000, false, 7.0, 0.5}),
            "recording a.mkv [###############---------------]  50%  500/1000 frames  14.0x real time");
  // A show longer than expected stays below 100% until it is done.
  EXPECT_EQ(ProgressLine("r", {1200, 1000, false, 17.0, 1.0}),
            "r [#############################-]  99%  1200/1000 frames  17.0x real time");
  EXPECT_EQ(ProgressLine("r", {1200, 1000, true, 17.0, 0.0}), "r [##############################] 100%  1200 frames");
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
  const std::string entries =
      "stream=codec_name,r_frame_rate,time_base,duration_ts,width,height,display_aspect_ratio,sample_aspect_ratio:"
      "format=duration";
  const std::string text = ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entries,
                                       "-of", "default=noprint_wrappers=1", file.string()});
  Probe probe;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) probe.fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return probe;
}

// The time of every frame stored, in the stream's time base, in order.
std::vector<int64_t> FrameTimes(const fs::path& file) {
  std::stringstream lines(ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts",
                                      "-of", "csv=p=0", file.string()}));
  std::vector<int64_t> times;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) times.push_back(std::stoll(line));
  std::sort(times.begin(), times.end());
  return times;
}

// One picture as 320x200 RGB: the video's frame stored at time `pts`, or an
// image file.
std::string Picture(const fs::path& file, const std::string& select = "") {
  std::vector<std::string> args = {"ffmpeg", "-v", "error", "-i", file.string(), "-vf"};
  args.push_back((select.empty() ? "" : "select=eq(pts\\," + select + "),") + "scale=320:200:flags=area");
  args.insert(args.end(), {"-frames:v", "1", "-pix_fmt", "rgb24", "-f", "rawvideo", "pipe:1"});
  return ToolOutput(args);
}

// The mean difference of two pictures' components; 255 if their sizes differ.
double MeanDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
  return sum / a.size();
}

int64_t ExitFrames(const fs::path& trace) {
  std::stringstream lines(ReadWholeFile(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"event\":\"exit\"") == std::string::npos) continue;
    const size_t at = line.find("\"frame\":");
    return std::stoll(line.substr(at + 8));
  }
  return -1;
}

int64_t SectionFrame(const fs::path& trace, const std::string& name) {
  std::stringstream lines(ReadWholeFile(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"name\":\"" + name + "\"") == std::string::npos) continue;
    return std::stoll(line.substr(line.find("\"frame\":") + 8));
  }
  return -1;
}

// The frame numbers of the exported PNGs: the refreshes where the picture changed.
std::vector<int64_t> ChangedFrames(const fs::path& folder) {
  std::vector<int64_t> frames;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".png") frames.push_back(std::stoll(entry.path().stem().string()));
  std::sort(frames.begin(), frames.end());
  return frames;
}

fs::path PngOf(const fs::path& folder, int64_t frame) {
  char name[16];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frame));
  return folder / name;
}

double Rate(const std::string& fraction) {
  const size_t slash = fraction.find('/');
  if (slash == std::string::npos) return 0;
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// The frames a decoder gets out of the video.
std::string DecodedFrames(const fs::path& file) {
  std::string n = ToolOutput({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                              "stream=nb_read_frames", "-of", "csv=p=0", file.string()});
  while (!n.empty() && (n.back() == '\n' || n.back() == '\r')) n.pop_back();
  return n;
}

// The length the success line gives: "recorded N frames (S s) to FILE".
double SaidLength(const std::string& err) {
  const size_t at = err.find("tarnwick2d: recorded ");
  if (at == std::string::npos) return -1;
  const size_t open = err.find('(', at);
  return open == std::string::npos ? -1 : std::stod(err.substr(open + 1));
}

constexpr int64_t kTicksPerRefresh = 1796;  // MP4 counts 125875 ticks a second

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

TEST_F(Recording, WholeShowAFrameAtEveryChangeAtItsRefreshAndTheShowsLength) {
  ShowFolder folder("record-mp4");
  const ProgramRun run = RunProgram(folder.path, "--record=show.mp4 --frames=f --trace=t.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path video = folder.path / "show.mp4";
  const Probe probe = ProbeVideo(video);
  EXPECT_EQ(probe["codec_name"], "h264");
  // 25175000 / 359200 in lowest terms: MP4 keeps the rate exactly.
  EXPECT_EQ(probe["r_frame_rate"], "125875/1796");
  EXPECT_EQ(probe["time_base"], "1/125875");
  EXPECT_EQ(probe["width"], "320");
  EXPECT_EQ(probe["height"], "200");
  EXPECT_EQ(probe["display_aspect_ratio"], "4:3");
  // The last picture lasts to the show's end: the video is as long as the show, to the frame.
  const int64_t refreshes = ExitFrames(folder.path / "t.jsonl");
  ASSERT_GT(refreshes, 7000);
  EXPECT_EQ(probe["duration_ts"], std::to_string(refreshes * kTicksPerRefresh));
  EXPECT_NEAR(SaidLength(run.err), std::stod(probe["duration"]), 0.01) << run.err;

  // A frame exactly where each exported PNG is, and once more at the last
  // refresh; none anywhere else.
  const std::vector<int64_t> changed = ChangedFrames(folder.path / "f");
  std::vector<int64_t> expected;
  for (int64_t frame : changed) expected.push_back(frame * kTicksPerRefresh);
  if (changed.back() != refreshes - 1) expected.push_back((refreshes - 1) * kTicksPerRefresh);
  EXPECT_EQ(FrameTimes(video), expected);

  // What is on the screen at a refresh is the picture of the last change at
  // or before it: the frame stored there is closest to that refresh's PNG,
  // closer than to the changes just before and after it (the farewell is
  // the last change of all).
  const fs::path trace = folder.path / "t.jsonl", pngs = folder.path / "f";
  const struct {
    const char* what;
    int64_t refresh;
  } moments[] = {
      {"a fade", SectionFrame(trace, "opening") + 40},
      {"the fire", SectionFrame(trace, "fire") + 12},
      {"the end credits", SectionFrame(trace, "end-credits") + 500},
      {"the farewell", SectionFrame(trace, "farewell") + 100},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.what);
    const auto at = std::upper_bound(changed.begin(), changed.end(), m.refresh) - 1;
    ASSERT_TRUE(m.refresh > 0 && at != changed.begin());
    const std::string decoded = Picture(video, std::to_string(*at * kTicksPerRefresh));
    const double own = MeanDifference(decoded, Picture(PngOf(pngs, *at)));
    EXPECT_LT(own, 6.0) << "refresh " << *at;
    EXPECT_LT(own, MeanDifference(decoded, Picture(PngOf(pngs, *(at - 1))))) << "refresh " << *at;
    if (at + 1 != changed.end()) {
      EXPECT_LT(own, MeanDifference(decoded, Picture(PngOf(pngs, *(at + 1))))) << "refresh " << *at;
    }
  }
  EXPECT_NE(run.err.find("100%"), std::string::npos) << run.err;
  ExpectNoWorkingFile(folder.path);
}

TEST_F(Recording, MatroskaFromALaterSection) {
  ShowFolder folder("record-mkv");
  const ProgramRun run = RunProgram(folder.path, "--record=end.mkv --from=farewell --trace=t.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  const Probe probe = ProbeVideo(folder.path / "end.mkv");
  const fs::path trace = folder.path / "t.jsonl";
  const int64_t refreshes = ExitFrames(trace) - SectionFrame(trace, "farewell");
  EXPECT_GT(refreshes, 600);  // the farewell's ten seconds
  // The video starts with the section; Matroska counts time in milliseconds.
  EXPECT_NEAR(std::stod(probe["duration"]), refreshes * 359200.0 / 25175000.0, 0.002);
  EXPECT_EQ(FrameTimes(folder.path / "end.mkv").front(), 0);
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
  const fs::path trace = folder.path / "t.jsonl";
  const int64_t refreshes = ExitFrames(trace) - SectionFrame(trace, "farewell");
  EXPECT_NEAR(std::stod(probe["duration"]), refreshes * 359200.0 / 25175000.0, 0.002);
}

TEST_F(Recording, AClipFromOneSectionToAnotherAtEachRate) {
  ShowFolder folder("record-clip");
  // The tunnel's first frame to the message's first frame, from the unbroken show.
  ASSERT_EQ(RunProgram(folder.path, "--fast --display=none --trace=t.jsonl").status, 0);
  long long tunnel = -1, message = -1;
  std::stringstream lines(ReadWholeFile(folder.path / "t.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"name\":\"tunnel\"") != std::string::npos)
      tunnel = std::stoll(line.substr(line.find("\"frame\":") + 8));
    if (line.find("\"name\":\"message\"") != std::string::npos)
      message = std::stoll(line.substr(line.find("\"frame\":") + 8));
  }
  ASSERT_GT(message, tunnel);
  const double seconds = (message - tunnel) * 359200.0 / 25175000.0;
  // At the refresh rate the video holds a frame per change, lasting until the
  // next, and `frames` is its length in refreshes; at a constant rate every
  // video frame is there, no more and no fewer, in every container and at
  // every size (ffmpeg fills in the pictures that hold).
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
      {"--record-rate=30 --square-pixels --record-scale=2", "clip30.mp4", std::llround(std::ceil(seconds * 30)), "30/1",
       "640x400"},
      {"--record-rate=60 --record-size=720p", "clip60.webm", std::llround(std::ceil(seconds * 60)), "60/1", "1280x720"},
      // The show's own rate as constant frames: one a refresh.
      {"--record-rate=70", "clip70.mp4", message - tunnel, "125875/1796", "320x200"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(folder.path,
                                      std::string("--from=tunnel --to=message --record=") + c.file + " " + c.options);
    ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
    const Probe probe = ProbeVideo(folder.path / c.file);
    if (*c.options != '\0') {
      EXPECT_EQ(DecodedFrames(folder.path / c.file), std::to_string(c.frames)) << c.file;
      EXPECT_NE(run.err.find("recorded " + std::to_string(c.frames) + " frames"), std::string::npos) << run.err;
      // Frame k is stored at k / rate, as near as the container's time base
      // comes: a frame left out, or the pictures' own times kept, shows as
      // a frame off the grid.
      const double tick = Rate(probe["time_base"]);
      const std::vector<int64_t> times = FrameTimes(folder.path / c.file);
      ASSERT_EQ(static_cast<long long>(times.size()), c.frames) << c.file;
      for (size_t k = 0; k < times.size(); ++k)
        ASSERT_NEAR(times[k] * tick, k / Rate(c.rate), tick / 2 + 1e-9) << c.file << " frame " << k;
    }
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
    // The success line gives the file's length; the progress line counts
    // against the clip, not the whole show.
    EXPECT_NEAR(SaidLength(run.err), std::stod(duration), 0.01) << run.err;
    EXPECT_NE(run.err.find("/" + std::to_string(message - tunnel) + " frames"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("100%  " + std::to_string(message - tunnel) + " frames"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ProbeVideo(folder.path / "clip30.mp4")["sample_aspect_ratio"], "1:1");
  // In H.264 a frame that repeats the one before is a slice of skipped
  // macroblocks, a few bytes, and in VP9 one byte that shows a reference
  // again, where an encoded repeat is tens to hundreds.
  const struct {
    const char* file;
    int repeatBytes;
  } spliced[] = {{"clip60.mp4", 16}, {"clip50.mkv", 16}, {"clip30.mp4", 16}, {"clip70.mp4", 16}, {"clip60.webm", 1}};
  for (const auto& c : spliced) {
    SCOPED_TRACE(c.file);
    std::stringstream sizes(ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "packet=size", "-of", "csv=p=0", (folder.path / c.file).string()}));
    size_t tiny = 0, all = 0;
    for (std::string line; std::getline(sizes, line); ++all)
      if (std::stoi(line) <= c.repeatBytes) ++tiny;
    EXPECT_GT(all, 0u);
    EXPECT_GT(tiny, all / 10) << tiny << " of " << all;
  }
}

TEST_F(Recording, EveryContainerCarriesTheSectionsAsChaptersAndSaysWhatItIs) {
  ShowFolder folder("record-chapters");
  const double refresh = 359200.0 / 25175000.0;
  // Sections from the unbroken show: torus-2 2379, tunnel 2572, torus-3 3276.
  const struct {
    const char* file;
    const char* span;
    std::vector<std::string> names;
    std::vector<double> starts;
    double end;
  } cases[] = {
      {"c.mkv",
       "--from=torus-2 --to=message",
       {"torus-2", "tunnel", "torus-3"},
       {0, 193 * refresh, 897 * refresh},
       1090 * refresh},
      {"c.mp4",
       "--from=torus-2 --to=00:37.00",
       {"torus-2", "tunnel"},
       {0, 193 * refresh},
       2594 * refresh - 2379 * refresh},
      {"c.webm", "--from=torus-3 --to=message", {"torus-3"}, {0}, 193 * refresh},
      // At a constant rate the container is the second ffmpeg's, which
      // only puts the spliced stream in.
      {"c60.webm",
       "--from=torus-2 --to=message --record-rate=60",
       {"torus-2", "tunnel", "torus-3"},
       {0, 193 * refresh, 897 * refresh},
       1090 * refresh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramRun run = RunProgram(folder.path, std::string(c.span) + " --record=" + c.file);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string said = ToolOutput(
        {"ffprobe", "-v", "error", "-show_chapters", "-show_format", "-of", "flat", (folder.path / c.file).string()});
    std::map<std::string, std::string> fields;
    std::stringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string value = line.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
      // Tag names differ in case from one container to another.
      std::string key = line.substr(0, eq);
      for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      fields[key] = value;
    }
    EXPECT_EQ(fields["format.tags.title"], "Tarnwick 2D");
    EXPECT_EQ(fields["format.tags.artist"], "Morvex");
    EXPECT_EQ(fields["format.tags.comment"], "tarnwick2d " TARNWICK_VERSION);
    for (size_t i = 0; i < c.names.size(); ++i) {
      const std::string chapter = "chapters.chapter." + std::to_string(i) + ".";
      EXPECT_EQ(fields[chapter + "tags.title"], c.names[i]) << i;
      ASSERT_FALSE(fields[chapter + "start_time"].empty()) << said;
      // MP4 keeps chapter times in milliseconds.
      EXPECT_NEAR(std::stod(fields[chapter + "start_time"]), c.starts[i], 0.001) << i;
      const double end = i + 1 < c.names.size() ? c.starts[i + 1] : c.end;
      EXPECT_NEAR(std::stod(fields[chapter + "end_time"]), end, 0.001) << i;
    }
    EXPECT_EQ(fields.count("chapters.chapter." + std::to_string(c.names.size()) + ".tags.title"), 0u);
  }
}

TEST_F(Recording, At1080pTheFrameIsFullHdWithSquarePixelsAndTrueColours) {
  ShowFolder folder("record-1080p");
  // The fade to white ends on a flat white frame, held into the end credits.
  const ProgramRun run = RunProgram(folder.path, "--from=fade-to-white --to=end-credits --record-size=1080p "
                                                 "--record=w.mp4 --frames=f");
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path video = folder.path / "w.mp4";
  const Probe probe = ProbeVideo(video);
  EXPECT_EQ(probe["width"] + "x" + probe["height"], "1920x1080");
  EXPECT_EQ(probe["sample_aspect_ratio"], "1:1");
  const std::string tags = ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "stream=pix_fmt,color_space,color_range,color_primaries,color_transfer", "-of",
                                       "csv=p=0", video.string()});
  EXPECT_EQ(tags, "yuv420p,tv,bt709,bt709,bt709\n");
  // The last picture decoded as the tags say, in the picture's middle, is
  // the PNG's colour; the bars are black.
  const std::vector<int64_t> changed = ChangedFrames(folder.path / "f");
  const std::string last = ToolOutput({"ffmpeg", "-v", "error", "-sseof", "-0.2", "-i", video.string(), "-frames:v",
                                       "1", "-pix_fmt", "rgb24", "-f", "rawvideo", "pipe:1"});
  ASSERT_EQ(last.size(), size_t{1920} * 1080 * 3);
  const std::string png = Picture(PngOf(folder.path / "f", changed.back()));
  ASSERT_EQ(png.size(), size_t{320} * 200 * 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(uint8_t(last[(540 * 1920 + 960) * 3 + c]), uint8_t(png[(100 * 320 + 160) * 3 + c]), 2) << c;
    EXPECT_NEAR(uint8_t(last[(540 * 1920 + 100) * 3 + c]), 0, 2) << c;
  }
}

TEST_F(Recording, EverySizeAndQualityIsTaggedBt709AndDecodesToThePngsColours) {
  // From the end credits' fourth second a purple panel stands still in the
  // top right: a flat colour, whose decoded value shows the matrix and range
  // a player takes from the tags (BT.601 would give it 7 more red lost).
  ShowFolder folder("record-colours");
  ASSERT_EQ(RunProgram(folder.path, "--fast --display=none --from=end-credits --to=01:11.50 --frames=f").status, 0);
  const std::vector<int64_t> changed = ChangedFrames(folder.path / "f");
  const std::string png = Picture(PngOf(folder.path / "f", changed.back()));
  ASSERT_EQ(png.size(), size_t{320} * 200 * 3);
  const int sx = 274, sy = 20;  // inside the panel, 4 pixels from every edge
  const struct {
    const char* file;
    const char* options;
    const char* pixelFormat;
    int tolerance;
  } cases[] = {
      {"n.mp4", "", "yuv444p", 3},
      {"n.webm", "", "yuv444p", 3},
      {"s3.mkv", "--record-scale=3", "yuv420p", 3},
      {"s2.webm", "--record-scale=2", "yuv420p", 3},
      {"hd.mp4", "--record-size=1080p", "yuv420p", 3},
      // Without loss the colour comes back as exactly as 8-bit Y'CbCr holds it.
      {"l.mkv", "--record-quality=lossless", "yuv444p", 1},
      {"l720.mp4", "--record-quality=lossless --record-size=720p", "yuv444p", 1},
      {"l2.webm", "--record-quality=lossless --record-scale=2", "yuv444p", 1},
      // At a constant rate the tags come through the splice.
      {"r.webm", "--record-rate=60", "yuv444p", 3},
      {"r2.webm", "--record-rate=50 --record-scale=2", "yuv420p", 3},
      {"lr.webm", "--record-quality=lossless --record-rate=30", "yuv444p", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.options);
    const ProgramRun run = RunProgram(
        folder.path, std::string("--from=end-credits --to=01:11.50 --record=") + c.file + " " + c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path video = folder.path / c.file;
    const std::string tags = ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "stream=pix_fmt,color_range,color_space,color_primaries,color_transfer", "-of",
                                         "csv=p=0", video.string()});
    EXPECT_EQ(tags, std::string(c.pixelFormat) + ",tv,bt709,bt709,bt709\n");
    const Probe probe = ProbeVideo(video);
    const int w = std::stoi(probe["width"]), h = std::stoi(probe["height"]);
    const std::string last = ToolOutput({"ffmpeg", "-v", "error", "-sseof", "-0.1", "-i", video.string(), "-frames:v",
                                         "1", "-pix_fmt", "rgb24", "-f", "rawvideo", "pipe:1"});
    ASSERT_EQ(last.size(), size_t(w) * h * 3);
    // The picture's place in the frame: all of it, or 4:3 between bars.
    const int ph = h, pw = w * 3 == h * 4 || (w == 320 && h == 200) ? w : h * 4 / 3 / 2 * 2;
    const int x = (w - pw) / 4 * 2 + (2 * sx + 1) * pw / 640, y = (2 * sy + 1) * ph / 400;
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(uint8_t(last[(size_t(y) * w + x) * 3 + k]), uint8_t(png[(sy * 320 + sx) * 3 + k]), c.tolerance) << k;
  }
}

// The first pixel of a decoded 320x200 frame in planar 4:4:4 that is not
// the picture's own Y'CbCr exactly, as the recorder converts its RGB; -1 if none.
long FirstPixelOff(const char* frame, const std::vector<uint8_t>& rgb) {
  const size_t plane = 320 * 200;
  for (size_t i = 0; i < plane; ++i) {
    const YuvColour yuv = Bt709(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    if (uint8_t(frame[i]) != yuv.y || uint8_t(frame[plane + i]) != yuv.u || uint8_t(frame[2 * plane + i]) != yuv.v)
      return static_cast<long>(i);
  }
  return -1;
}

TEST_F(Recording, LosslessAtAConstantRateEveryFrameIsTheNewestRefreshExactly) {
  // The tunnel changes at every refresh; at 60 Hz some refreshes are never
  // shown. The opening's fade changes every third or fourth refresh, so a
  // picture holds for one video frame or two. Every video frame must hold
  // exactly the Y'CbCr of the newest refresh at its time, as the PNGs have
  // it: a picture sent a frame early or late, or repeated one frame too
  // many, or a repeat that shows another picture, shows as another refresh.
  const struct {
    const char* file;
    const char* span;
  } cases[] = {
      {"r.mkv", "--from=tunnel --to=00:37.30"},
      {"r.webm", "--from=tunnel --to=00:37.30"},
      {"o.mkv", "--from=opening --to=00:01.50"},
      {"o.webm", "--from=opening --to=00:01.50"},
      // Over 300 pictures: several encoders' chunks, joined.
      {"f.webm", "--from=fire --to=00:29.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.span);
    ShowFolder folder("record-lossless-rate");
    const ProgramRun run = RunProgram(folder.path, std::string(c.span) +
                                                       " --record-rate=60 --record-quality=lossless "
                                                       "--record=" +
                                                       c.file + " --frames=f");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int64_t> changed = ChangedFrames(folder.path / "f");
    ASSERT_GT(changed.size(), 20u);
    const int64_t first = changed.front();
    const std::string decoded = ToolOutput({"ffmpeg", "-v", "error", "-i", (folder.path / c.file).string(), "-f",
                                            "rawvideo", "-pix_fmt", "yuv444p", "pipe:1"});
    const size_t plane = 320 * 200, frameBytes = 3 * plane;
    ASSERT_EQ(decoded.size() % frameBytes, 0u);
    const size_t frames = decoded.size() / frameBytes;
    ASSERT_GT(frames, 30u);
    EXPECT_EQ(std::to_string(frames), DecodedFrames(folder.path / c.file));
    std::map<int64_t, std::vector<uint8_t>> pngs;
    for (size_t k = 0; k < frames; ++k) {
      SCOPED_TRACE("video frame " + std::to_string(k));
      // The refresh on the screen at k / 60 s, and the newest change up to it.
      const int64_t refresh = first + static_cast<int64_t>(std::floor(k / 60.0 * 25175000.0 / 359200.0 + 1e-9));
      const int64_t shown = *(std::upper_bound(changed.begin(), changed.end(), refresh) - 1);
      std::vector<uint8_t>& rgb = pngs[shown];
      if (rgb.empty()) rgb = ReadRgbPng(PngOf(folder.path / "f", shown)).rgb;
      ASSERT_EQ(rgb.size(), size_t{320} * 200 * 3);
      ASSERT_EQ(FirstPixelOff(decoded.data() + k * frameBytes, rgb), -1) << "refresh " << shown;
    }
  }
}

TEST_F(Recording, AWebmDealtToSeveralEncodersHasEachPictureExactlyAtItsTimeAKeyFrameEvery128) {
  // The fire changes at every refresh: over 300 pictures, so three chunks
  // of at most 128, coded side by side (where the program may run on more
  // than one processor) and joined. Without loss each frame must be its
  // refresh's Y'CbCr exactly, at its refresh's time, and a key frame must
  // begin each chunk and be nowhere else, where one encoder put its own.
  ShowFolder folder("record-webm-chunks");
  const ProgramRun run = RunProgram(folder.path,
                                    "--from=fire --to=00:29.00 --record-quality=lossless --record=c.webm --frames=f");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<int64_t> changed = ChangedFrames(folder.path / "f");
  ASSERT_GT(changed.size(), 300u);
  const fs::path video = folder.path / "c.webm";
  std::istringstream packets(ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "packet=pts,flags", "-of", "csv=p=0", video.string()}));
  std::vector<std::pair<int64_t, bool>> seen;  // each packet's time (ms), and whether it is a key frame
  for (std::string line; std::getline(packets, line);) {
    const size_t comma = line.find(',');
    seen.emplace_back(std::stoll(line.substr(0, comma)), line.find('K', comma) != std::string::npos);
  }
  ASSERT_GE(seen.size(), changed.size());
  for (size_t i = 0; i < changed.size(); ++i) {
    EXPECT_EQ(seen[i].first, std::llround(static_cast<double>(changed[i] - changed.front()) * 359200 * 1000 / 25175000))
        << "picture " << i;
    EXPECT_EQ(seen[i].second, i % 128 == 0) << "picture " << i;
  }
  const std::string decoded = ToolOutput({"ffmpeg", "-v", "error", "-i", video.string(), "-fps_mode", "passthrough",
                                          "-f", "rawvideo", "-pix_fmt", "yuv444p", "pipe:1"});
  const size_t plane = 320 * 200, frameBytes = 3 * plane;
  ASSERT_EQ(decoded.size(), seen.size() * frameBytes);
  for (size_t k = 0; k < changed.size(); ++k) {
    const std::vector<uint8_t> rgb = ReadRgbPng(PngOf(folder.path / "f", changed[k])).rgb;
    ASSERT_EQ(rgb.size(), size_t{320} * 200 * 3);
    EXPECT_EQ(FirstPixelOff(decoded.data() + k * frameBytes, rgb), -1)
        << "picture " << k << " (refresh " << changed[k] << ")";
  }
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
      {"unknown container", {"--record=show.avi"}, {}, RLIM_INFINITY, ".mkv, .mp4, .webm, .gif or .webp"},
      // A file size limit stands in for a full disk: ffmpeg's writes fail.
      {"disk full", {"--record=show.mkv"}, {}, 64 * 1024, "recording failed"},
      // At a constant rate the working stream is what fills it.
      {"disk full, a .webm at a constant rate",
       {"--record=show.webm", "--record-rate=60"},
       {},
       64 * 1024,
       "recording failed"},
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
    for (const char* video : {"show.mkv", "show.webm"}) EXPECT_FALSE(fs::exists(folder.path / video)) << video;
    ExpectNoWorkingFile(folder.path);
  }
}

// Every entry of a folder with what it is: a link's target, a file's content.
std::map<std::string, std::string> Entries(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == ".stdout" || name == ".stderr") continue;
    entries[name] = entry.is_symlink()     ? "link to " + fs::read_symlink(entry.path()).string()
                    : entry.is_directory() ? "folder"
                                           : ReadWholeFile(entry.path()).substr(0, 64);
  }
  return entries;
}

TEST_F(Recording, TheVideoIsMadeUnderANameOfItsOwn) {
  // What lies beside the video (or the clip, made in the program)
  // beforehand: left as it is, and nothing outside the video's folder changes.
  const struct {
    const char* name;
    const char* link;  // the target of a link at `at`, or nullptr for a file of the user's
    const char* at;    // beside show.EXT
  } cases[] = {
      {"the user's own file under the old working name", nullptr, ".partial"},
      {"a link at the old working name to a file outside", "../victim", ".partial"},
      {"a link at the old working name to nothing yet", "../made", ".partial"},
      // The finished video replaces a link under its name, never its target.
      {"a link under the video's name", "../victim", ""},
  };
  const struct {
    const char* extension;
    const char* codec;
  } kinds[] = {{".mkv", "h264"}, {".gif", "gif"}};
  for (const auto& kind : kinds) {
    const std::string video = std::string("show") + kind.extension;
    for (const auto& c : cases) {
      SCOPED_TRACE(video + ": " + c.name);
      ShowFolder folder("record-working-name");
      const fs::path videos = folder.path / "v";
      fs::create_directory(videos);
      std::ofstream(folder.path / "victim") << "not a video\n";
      const fs::path at = videos / (video + c.at);
      if (c.link) {
        fs::create_symlink(c.link, at);
      } else {
        std::ofstream(at) << "the user's own\n";
      }
      const auto outside = Entries(folder.path);
      const auto beside = Entries(videos);
      const ProgramRun run = RunProgram(folder.path, "--record=v/" + video + " --from=farewell");
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(Entries(folder.path), outside);
      auto expected = beside;
      expected[video] = Entries(videos)[video];
      EXPECT_EQ(Entries(videos), expected);
      EXPECT_FALSE(fs::is_symlink(videos / video));
      EXPECT_EQ(ProbeVideo(videos / video)["codec_name"], kind.codec);
    }
  }
}

TEST_F(Recording, ANameIsAFileNameNeverAnFfmpegProtocolOrOption) {
  // Given to ffmpeg as they are, these would be its standard output, a
  // protocol's prefix on another file, an unknown protocol and an option.
  for (const char* name : {"pipe:1.mkv", "file:f.mkv", "show-12:30:00.mkv", "-x.mkv"}) {
    SCOPED_TRACE(name);
    ShowFolder folder("record-name");
    const auto before = Entries(folder.path);
    const ProgramRun run = RunProgram(folder.path, std::string("'--record=") + name + "' --from=farewell");
    EXPECT_EQ(run.status, 0) << run.err;
    auto expected = before;
    expected[name] = Entries(folder.path)[name];
    EXPECT_EQ(Entries(folder.path), expected);
    // ffprobe reads names as ffmpeg does.
    EXPECT_EQ(ProbeVideo("file:" + (folder.path / name).string())["codec_name"], "h264");
  }
}

TEST_F(Recording, CtrlCAbandonsTheVideo) {
  ShowFolder folder("record-stop");
  ChildProcess::Options options;
  options.folder = folder.path;
  options.errors = folder.path / "err.txt";
  // Enlarged, so that the recording surely lasts past the moment it is stopped.
  ChildProcess program({TARNWICK_BINARY, "--record=show.mkv", "--record-scale=4"}, options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto working = [&] {
    for (const auto& entry : fs::directory_iterator(folder.path))
      if (entry.path().filename().string().rfind("show.mkv.partial", 0) == 0) return true;
    return false;
  };
  while (!working() && std::chrono::steady_clock::now() < deadline)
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

namespace {
// A still frame of the message (its text held from 52.9 s to 63.1 s) from a
// recording at 1280x960, as RGB.
std::string MessageStill(const fs::path& video) {
  return ToolOutput({"ffmpeg", "-v", "error", "-ss", "6", "-i", video.string(), "-frames:v", "1", "-pix_fmt", "rgb24",
                     "-f", "rawvideo", "pipe:1"});
}
}  // namespace

TEST_F(Recording, CrtLookHasScanlinesAndKeepsTheMeanColour) {
  ShowFolder folder("record-crt");
  for (const char* look : {"sharp", "crt"}) {
    const ProgramRun run = RunProgram(folder.path, std::string("--record=") + look + ".mp4 --look=" + look +
                                                       " --record-scale=4 --from=message --to=00:58");
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const std::string sharp = MessageStill(folder.path / "sharp.mp4"), crt = MessageStill(folder.path / "crt.mp4");
  ASSERT_EQ(sharp.size(), 1280u * 960 * 3);
  ASSERT_EQ(crt.size(), sharp.size());
  // 4.8 video lines a source row: five rows every 24 lines.
  const std::vector<double> lines = RowPhaseMeans(crt, 1280, 0, 960, 24);
  const std::vector<double> flat = RowPhaseMeans(sharp, 1280, 0, 960, 24);
  const auto [low, high] = std::minmax_element(lines.begin(), lines.end());
  EXPECT_LT(*low, 0.75 * *high) << "no scanlines";
  const auto [flatLow, flatHigh] = std::minmax_element(flat.begin(), flat.end());
  EXPECT_GT(*flatLow, 0.9 * *flatHigh) << "the sharp picture has no lines of its own";
  // Each flat band of five source rows (no text in it) keeps its mean
  // colour, channel by channel; over text the bloom may shift it a little.
  int flatBands = 0;
  for (int band = 0; band < 40; ++band) {
    for (int channel = 0; channel < 3; ++channel) {
      double a = 0, b = 0;
      int least = 255, most = 0;
      for (int y = 24 * band; y < 24 * band + 24; ++y)
        for (int x = 0; x < 1280; ++x) {
          const size_t at = (static_cast<size_t>(y) * 1280 + x) * 3 + channel;
          const int value = static_cast<uint8_t>(sharp[at]);
          least = std::min(least, value);
          most = std::max(most, value);
          a += value;
          b += static_cast<uint8_t>(crt[at]);
        }
      if (most - least > 16) continue;
      ++flatBands;
      EXPECT_NEAR(b / (24 * 1280), a / (24 * 1280), 2.0) << "band " << band << " channel " << channel;
    }
  }
  EXPECT_GT(flatBands, 10);
}

// Lossless keeps every pixel's own colour (4:4:4) in the CRT look too: the
// frames it sends are of the size the stream says, and the lines are there.
TEST_F(Recording, CrtLookInALosslessRecordingIsWholeFrames) {
  ShowFolder folder("record-crt-lossless");
  const ProgramRun run = RunProgram(
      folder.path, "--record=crt.mkv --look=crt --record-quality=lossless --record-scale=4 --from=message --to=00:58");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=pix_fmt", "-of",
                        "csv=p=0", (folder.path / "crt.mkv").string()}),
            "yuv444p\n");
  const std::string still = MessageStill(folder.path / "crt.mkv");
  ASSERT_EQ(still.size(), 1280u * 960 * 3);
  const std::vector<double> lines = RowPhaseMeans(still, 1280, 0, 960, 24);
  const auto [low, high] = std::minmax_element(lines.begin(), lines.end());
  EXPECT_LT(*low, 0.75 * *high) << "no scanlines";
}
