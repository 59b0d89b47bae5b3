// The picture in real pixels: sixels and kitty graphics as a terminal shows
// them (a model one here, xterm and kitty under Xvfb further down).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model_terminal.h"
#include "present/common/sharp_scaler.h"
#include "present/terminal/shared_pixels.h"
#include "present/terminal/terminal_renderer.h"
#include "row_phases.h"
#include "test_frame.h"

namespace {

// A frame with one-pixel detail: a white border, a checkerboard, stripes
// in six colours, and a red column at the left edge.
TestFrame Pattern() {
  TestFrame frame;
  const uint8_t dac[][3] = {{0, 0, 0}, {63, 63, 63}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 0}, {20, 30, 40}};
  for (int i = 0; i < 7; ++i) std::memcpy(&frame.dac[3 * i], dac[i], 3);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      uint8_t c = 6;
      if (x >= 40 && x < 120 && y >= 40 && y < 120) c = (x + y) % 2;
      if (x >= 160 && y >= 40 && y < 160) c = static_cast<uint8_t>(2 + (x / 8) % 4);
      if (x < 3) c = 2;
      if (x == 0 || y == 0 || x == kScreenWidth - 1 || y == kScreenHeight - 1) c = 1;
      frame.pixels[static_cast<size_t>(y) * kScreenWidth + x] = c;
    }
  }
  return frame;
}

// The frame as it should look at w x h: the sharp scaler's picture.
std::vector<uint32_t> Expected(const TestFrame& frame, int w, int h) {
  const Frame view = frame.View();
  std::vector<uint32_t> source(kScreenBytes), out(static_cast<size_t>(w) * h);
  for (int i = 0; i < kScreenBytes; ++i) {
    const uint8_t* c = &view.colours[3 * view.pixels[i]];
    source[i] = 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
  }
  SharpScaler scaler;
  scaler.Scale(source.data(), kScreenWidth, kScreenHeight, {out.data(), w, w, h});
  return out;
}

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};
// Where the screen is not black.
Box Lit(const ModelTerminal& t) {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  for (int y = 0; y < t.rows * t.cellHeight; ++y)
    for (int x = 0; x < t.columns * t.cellWidth; ++x)
      if (t.Pixel(x, y) != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  return right < 0 ? Box{} : Box{left, top, right - left + 1, bottom - top + 1};
}

// How far the screen's picture is from the frame scaled: the mean
// difference of a channel, and the largest difference of nine pixels in
// ten and of 99 in 100.
struct Difference {
  double mean = 0;
  int most = 0, nearlyAll = 0;
};
Difference Compare(const ModelTerminal& t, const Box& box, const std::vector<uint32_t>& expected) {
  double sum = 0;
  std::vector<int> errors;
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) {
      const uint32_t a = t.Pixel(box.x + x, box.y + y), b = expected[static_cast<size_t>(y) * box.width + x];
      int largest = 0;
      for (int shift : {16, 8, 0}) {
        const int e = std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
        sum += e;
        largest = std::max(largest, e);
      }
      errors.push_back(largest);
    }
  if (errors.empty()) return {255, 255, 255};
  std::sort(errors.begin(), errors.end());
  return {sum / (3.0 * errors.size()), errors[errors.size() * 9 / 10], errors[errors.size() * 99 / 100]};
}

// Kitty gets the pixels themselves. A sixel colour is given in percent
// (steps of 2.55), from a palette of 256 that chafa makes for each image:
// the pattern's blends of one-pixel detail are more colours than that.
void ExpectClose(const Difference& d, bool sixel) {
  EXPECT_LT(d.mean, sixel ? 2.0 : 0.1);
  EXPECT_LE(d.most, sixel ? 4 : 0);
  EXPECT_LE(d.nearlyAll, sixel ? 64 : 0);
}

struct Layout {
  const char* name;
  TerminalLayout layout;
};
const Layout kLayouts[] = {
    {"80x25 of 9x18", {80, 25, 9, 18}},   {"80x24 of 6x13", {80, 24, 6, 13}},   {"200x60 of 8x16", {200, 60, 8, 16}},
    {"120x40 of 7x15", {120, 40, 7, 15}}, {"40x40 of 10x20", {40, 40, 10, 20}},  // narrow: bars above and below
};

// The ways pixels go out: sixels, kitty graphics sent directly, and kitty
// graphics through shared memory, as to a terminal on this machine.
struct PixelWay {
  const char* name;
  TerminalGraphics graphics;
  bool shared;
};
const PixelWay kPixelWays[] = {{"sixel", TerminalGraphics::Sixel, false},
                               {"kitty", TerminalGraphics::Kitty, false},
                               {"kitty through shared memory", TerminalGraphics::Kitty, true}};

TerminalStyle StyleOf(const PixelWay& way) {
  TerminalStyle style;
  style.graphics = way.graphics;
  style.sharedMemory = way.shared;
  return style;
}

TEST(TerminalPixels, TheWholePictureSharpCentredAndNothingElse) {
  const TestFrame frame = Pattern();
  for (const PixelWay& way : kPixelWays) {
    for (const Layout& l : kLayouts) {
      const bool sixel = way.graphics == TerminalGraphics::Sixel;
      SCOPED_TRACE(std::string(way.name) + ", " + l.name);
      const TerminalLayout& layout = l.layout;
      TerminalRenderer renderer(StyleOf(way), layout);
      ModelTerminal terminal(layout.columns, layout.rows, layout.cellWidth, layout.cellHeight);
      terminal.Feed(renderer.Draw(frame.View(), {}));
      EXPECT_TRUE(terminal.faults.empty()) << testing::PrintToString(terminal.faults);
      const Box box = Lit(terminal);
      // Sixels in one image; kitty graphics sent directly in one image for
      // each row of cells, through shared memory in one.
      const int cellRows = (box.y + box.height - 1) / layout.cellHeight - box.y / layout.cellHeight + 1;
      EXPECT_EQ(sixel ? terminal.sixelImages : terminal.kittyImages, sixel || way.shared ? 1 : cellRows);
      EXPECT_EQ(terminal.kittySharedImages, way.shared ? 1 : 0);
      EXPECT_EQ(SharedObjectsOf(::getpid()), std::vector<std::string>{}) << "the terminal took them";
      const int width = layout.columns * layout.cellWidth, height = layout.rows * layout.cellHeight;
      // The 4:3 shape as large as fits (sixels keep off the last row), in the middle.
      const int room = sixel ? height - layout.cellHeight : height;
      EXPECT_NEAR(box.width * 3.0 / (box.height * 4.0), 1.0, 0.012) << box.width << "x" << box.height;
      EXPECT_TRUE(box.width >= width - 1 || box.height >= room - 6) << box.width << "x" << box.height;
      EXPECT_LE(std::abs(box.x - (width - box.x - box.width)), 1) << "left and right bars";
      EXPECT_LE(std::abs(box.y - (room - box.y - box.height)), sixel ? 6 : 1) << "top and bottom bars";
      ExpectClose(Compare(terminal, box, Expected(frame, box.width, box.height)), sixel);
      // The same frame again: nothing to send.
      EXPECT_EQ(renderer.Draw(frame.View(), {}), "");
    }
  }
}

TEST(TerminalPixels, OnlyTheRowsThatChangedAndTheOverlayInThePicture) {
  for (const PixelWay& way : kPixelWays) {
    const bool sixel = way.graphics == TerminalGraphics::Sixel;
    SCOPED_TRACE(way.name);
    const TerminalLayout layout{80, 25, 9, 17};
    TerminalRenderer renderer(StyleOf(way), layout);
    ModelTerminal terminal(layout.columns, layout.rows, layout.cellWidth, layout.cellHeight);
    TestFrame frame = Pattern();
    const std::string first = renderer.Draw(frame.View(), {});
    terminal.Feed(first);
    const Box box = Lit(terminal);
    const size_t images = terminal.kitty.size();
    // The bottom ten rows of the frame change.
    std::fill(frame.pixels.end() - 10 * kScreenWidth, frame.pixels.end() - kScreenWidth, 3);
    const std::string second = renderer.Draw(frame.View(), {});
    terminal.Feed(second);
    EXPECT_TRUE(terminal.faults.empty()) << testing::PrintToString(terminal.faults);
    ExpectClose(Compare(terminal, box, Expected(frame, box.width, box.height)), sixel);
    // Through shared memory the whole picture, in one image, for a name's bytes.
    EXPECT_LT(second.size(), way.shared ? 200 : first.size() / 5) << "only the bottom rows";
    EXPECT_EQ(terminal.kitty.size(), images) << "the images before were deleted";
    // Never inside a synchronized update, which kitty may end in the middle
    // of an image and then print the image's data as text.
    EXPECT_EQ(terminal.kittyShownInUpdate, 0);
    // The status line over the bottom of the picture, in light letters on a dark band.
    const std::string status = " paused  message  00:55.12  frame 3710 ";
    terminal.Feed(renderer.Draw(frame.View(), {status}));
    int light = 0, band = 0;
    for (int y = box.y + box.height - 16; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + 8 * static_cast<int>(status.size()); ++x) {
        const uint32_t p = terminal.Pixel(x, y);
        light += (p & 0xFF) > 0xD0 && (p >> 8 & 0xFF) > 0xD0;
        band += (p & 0xFF) < 0x40;
      }
    EXPECT_GT(light, 200) << "letters";
    EXPECT_GT(band, 2000) << "their dark band";
    EXPECT_LE(renderer.OverlayColumns(frame.View()), box.width / 8);
    EXPECT_TRUE(terminal.faults.empty()) << testing::PrintToString(terminal.faults);

    // A new size: the picture of the old one goes.
    if (way.graphics == TerminalGraphics::Kitty) {
      renderer.Resize(layout);
      const std::string resized = renderer.Draw(frame.View(), {status});
      terminal.Feed(resized);
      EXPECT_EQ(terminal.kitty.size(), images) << "the picture drawn before the new size";
    }

    // The text screen after the picture is text alone.
    TestFrame text;
    text.text[0] = 'T';
    text.text[1] = 0x07;
    terminal.Feed(renderer.Draw(text.View(ScreenMode::Text), {}));
    EXPECT_TRUE(terminal.kitty.empty());
    EXPECT_EQ(Lit(terminal).width, layout.cellWidth) << "the letter T and nothing else";
    // And leaving takes every picture off.
    terminal.Feed(renderer.Draw(frame.View(), {}));
    terminal.Feed(renderer.Leave());
    EXPECT_EQ(Lit(terminal).width, 0);
    EXPECT_TRUE(terminal.faults.empty()) << testing::PrintToString(terminal.faults);
  }
}

TEST(TerminalPixels, SharedMemoryNobodyTakesIsUnlinkedAfterTheBoundOrAtTheEnd) {
  const TerminalLayout layout{80, 25, 9, 17};
  TerminalRenderer renderer(StyleOf(kPixelWays[2]), layout);
  TestFrame frame = Pattern();
  const std::string sent = renderer.Draw(frame.View(), {});
  const std::vector<std::string> made = SharedObjectsOf(::getpid());
  ASSERT_EQ(made.size(), 1U);
  EXPECT_NE(sent.find(std::string(",t=s;") + SharedPixelsPayload("/" + made[0])), std::string::npos);
  struct stat status {};
  ASSERT_EQ(::stat(("/dev/shm/" + made[0]).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600U) << "ours alone";
  // Within the bound it waits for the terminal; past it, it is unlinked.
  EXPECT_EQ(ReleaseStaleSharedPixels(std::chrono::hours(1)), 1);
  EXPECT_EQ(SharedObjectsOf(::getpid()).size(), 1U);
  EXPECT_EQ(ReleaseStaleSharedPixels(std::chrono::milliseconds(0)), 0);
  EXPECT_EQ(SharedObjectsOf(::getpid()), std::vector<std::string>{});
  // The program's end unlinks what is left (on exit and a crash's way out).
  for (int i = 0; i < 2; ++i) {
    frame.pixels[static_cast<size_t>(100 + i) * kScreenWidth] ^= 1;
    renderer.Draw(frame.View(), {});
  }
  EXPECT_EQ(SharedObjectsOf(::getpid()).size(), 2U);
  ReleaseAllSharedPixels();
  EXPECT_EQ(SharedObjectsOf(::getpid()), std::vector<std::string>{});
  // A terminal that takes them as they come leaves nothing either.
  ModelTerminal terminal(layout.columns, layout.rows, layout.cellWidth, layout.cellHeight);
  for (int i = 0; i < 4; ++i) {
    frame.pixels[static_cast<size_t>(100 + i) * kScreenWidth] ^= 1;
    terminal.Feed(renderer.Draw(frame.View(), {}));
  }
  EXPECT_TRUE(terminal.faults.empty()) << testing::PrintToString(terminal.faults);
  EXPECT_EQ(terminal.kittySharedImages, 4);
  EXPECT_EQ(ReleaseStaleSharedPixels(std::chrono::hours(1)), 0);
  EXPECT_EQ(SharedObjectsOf(::getpid()), std::vector<std::string>{});
}

TEST(TerminalPixels, CrtLookAsScanlinesWhereThePictureHasRoomForThemAndNeverInSymbols) {
  // A flat picture: any brightness that repeats row by row is the look's.
  TestFrame flat;
  std::fill(flat.pixels.begin(), flat.pixels.end(), 6);
  flat.dac[18] = 40, flat.dac[19] = 40, flat.dac[20] = 40;
  const struct {
    const char* name;
    TerminalGraphics graphics;
    TerminalLayout layout;
    int rowsPerRow;  // screen rows a source row: 0 below three, where no lines are drawn
  } cases[] = {
      {"sixel, 800x600", TerminalGraphics::Sixel, {80, 40, 10, 20}, 3},
      {"kitty, 800x600", TerminalGraphics::Kitty, {80, 30, 10, 20}, 3},
      {"kitty, 1280x800 square", TerminalGraphics::Kitty, {128, 40, 10, 20}, 4},
      {"sixel, 80x25 of 9x17", TerminalGraphics::Sixel, {80, 25, 9, 17}, 0},
      {"kitty, 80x25 of 9x17", TerminalGraphics::Kitty, {80, 25, 9, 17}, 0},
      {"symbols, 200x60", TerminalGraphics::Symbols, {200, 60, 8, 16}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool square = c.layout.columns == 128;
    ModelTerminal sharp(c.layout.columns, c.layout.rows, c.layout.cellWidth, c.layout.cellHeight), crt = sharp;
    for (const PictureLook look : {PictureLook::Sharp, PictureLook::Crt}) {
      TerminalRenderer renderer({c.graphics, ColourDepth::TrueColour, SymbolSet::Blocks, square, look}, c.layout);
      (look == PictureLook::Crt ? crt : sharp).Feed(renderer.Draw(flat.View(), {}));
    }
    EXPECT_TRUE(crt.faults.empty()) << testing::PrintToString(crt.faults);
    if (c.rowsPerRow == 0) {
      int differ = 0;
      for (int y = 0; y < c.layout.rows * c.layout.cellHeight; ++y)
        for (int x = 0; x < c.layout.columns * c.layout.cellWidth; ++x) differ += crt.Pixel(x, y) != sharp.Pixel(x, y);
      EXPECT_EQ(differ, 0) << "pixels of the look";
      EXPECT_GT(Lit(sharp).width, 0);
      continue;
    }
    const Box box = Lit(crt);
    ASSERT_EQ(box.height, c.rowsPerRow * kScreenHeight);
    std::string rgb;
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x)
        for (int shift : {16, 8, 0}) rgb += static_cast<char>(crt.Pixel(x, y) >> shift & 0xFF);
    const std::vector<double> phases = RowPhaseMeans(rgb, box.width, 0, box.height, c.rowsPerRow);
    const auto [low, high] = std::minmax_element(phases.begin(), phases.end());
    EXPECT_LT(*low, 0.8 * *high) << "no scanlines";
    // The look darkens nothing: the picture keeps its mean.
    double mean = 0;
    for (double p : phases) mean += p / c.rowsPerRow;
    EXPECT_NEAR(mean, 40 * 255 / 63.0, 3);
  }
}

}  // namespace

// --- In real terminals on a virtual X display ---

#include <sys/inotify.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "child_process.h"
#include "png_reading.h"
#include "present/common/png_file.h"
#include "present/common/rgb_image.h"
#include "run_program.h"
#include "virtual_display.h"

namespace {
namespace fs = std::filesystem;

uint32_t At(const RgbImage& image, int x, int y) {
  const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Where a screenshot is lit (not black), within its top left `width` x `height`.
Box LitIn(const RgbImage& shot, int width, int height) {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  for (int y = 0; y < std::min(height, shot.height); ++y)
    for (int x = 0; x < std::min(width, shot.width); ++x)
      if (At(shot, x, y) != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  return right < 0 ? Box{} : Box{left, top, right - left + 1, bottom - top + 1};
}

// The mean difference of a channel between the screenshot's box and the frame scaled to it.
double MeanDifference(const RgbImage& shot, const Box& box, const RgbImage& frame) {
  std::vector<uint32_t> source(static_cast<size_t>(frame.width) * frame.height),
      scaled(static_cast<size_t>(box.width) * box.height);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      source[static_cast<size_t>(y) * frame.width + x] = 0xFF000000u | At(frame, x, y);
  SharpScaler scaler;
  scaler.Scale(source.data(), frame.width, frame.height, {scaled.data(), box.width, box.width, box.height});
  double sum = 0;
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) {
      const uint32_t a = At(shot, box.x + x, box.y + y), b = scaled[static_cast<size_t>(y) * box.width + x];
      for (int shift : {16, 8, 0})
        sum += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
    }
  return sum / (3.0 * box.width * box.height);
}

// The names made in /dev/shm while it watches: which way the pictures went.
class SharedMemoryWatch {
 public:
  SharedMemoryWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(fd_, "/dev/shm", IN_CREATE), 0);
  }
  ~SharedMemoryWatch() { ::close(fd_); }
  SharedMemoryWatch(const SharedMemoryWatch&) = delete;
  SharedMemoryWatch& operator=(const SharedMemoryWatch&) = delete;
  // How many objects the program `pid` made so far.
  size_t MadeBy(pid_t pid) {
    alignas(inotify_event) char events[1 << 16];
    ssize_t n;
    while ((n = ::read(fd_, events, sizeof events)) > 0)
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0) names_.insert(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    const std::string prefix = "tarnwick2d-" + std::to_string(pid) + "-";
    return static_cast<size_t>(
        std::count_if(names_.begin(), names_.end(), [&](const std::string& name) { return name.starts_with(prefix); }));
  }

 private:
  int fd_;
  std::set<std::string> names_;
};

class TerminalOnXvfb : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "import"})
      if (!ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
    folder_ = std::make_unique<ShowFolder>("terminal-x");
    server_ = StartXvfb(folder_->path, "1280x1024x24", true, &display_);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }
  void TearDown() override {
    terminal_.reset();
    if (server_) server_->Signal(SIGTERM);
    server_.reset();
    folder_.reset();
  }

  // The terminal, in the top left corner, running the program with
  // `arguments`; the program's pid goes to the file "pid".
  void Start(const std::string& terminal, const std::string& arguments) {
    fs::remove(folder_->path / "pid");
    const std::string command = "cd '" + folder_->path.string() +
                                "' && sh -c \"echo \\$\\$ > pid; exec '" TARNWICK_BINARY "' --display=terminal " +
                                arguments + " 2>err.txt\"; echo $? > status; sleep 600";
    std::vector<std::string> line;
    if (terminal == "xterm") {
      line = {"xterm", "-geometry", "80x25+0+0", "-ti",  "vt340", "-fa", "Monospace", "-fs",  "10",
              "-bg",   "black",     "-fg",       "grey", "-e",    "sh",  "-c",        command};
    } else {
      line = {"kitty",
              "--config",
              "NONE",
              "-o",
              "font_size=10",
              "-o",
              "initial_window_width=80c",
              "-o",
              "initial_window_height=25c",
              "-o",
              "remember_window_size=no",
              "sh",
              "-c",
              command};
    }
    ChildProcess::Options options;
    options.folder = folder_->path;
    // Software GL is enough for kitty; its state goes to the test's folder.
    options.environment = {"DISPLAY=" + display_, "LIBGL_ALWAYS_SOFTWARE=1", "HOME=" + folder_->path.string(),
                           "XDG_CONFIG_HOME=" + (folder_->path / "config").string(),
                           "XDG_CACHE_HOME=" + (folder_->path / "cache").string()};
    options.errors = folder_->path / "terminal.txt";
    terminal_ = std::make_unique<ChildProcess>(line, options);
  }

  RgbImage Screenshot(const std::string& keepAs = "") {
    const fs::path file = folder_->path / "shot.png";
    fs::remove(file);
    ToolOutput({"import", "-window", "root", file.string()}, {"DISPLAY=" + display_});
    if (!keepAs.empty()) {
      fs::create_directories(fs::path(TARNWICK_BUILD_DIR) / "terminal-screens");
      fs::copy_file(file, fs::path(TARNWICK_BUILD_DIR) / "terminal-screens" / keepAs,
                    fs::copy_options::overwrite_existing);
    }
    return ReadRgbPng(file);
  }

  // Screenshots until `good` holds for one, or the bound passes; the last one.
  RgbImage WaitForScreen(const std::function<bool(const RgbImage&)>& good,
                         std::chrono::seconds bound = std::chrono::seconds(40)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    RgbImage shot;
    do {
      shot = Screenshot();
      if (!shot.rgb.empty() && good(shot)) return shot;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    } while (std::chrono::steady_clock::now() < deadline);
    return shot;
  }

  std::unique_ptr<ShowFolder> folder_;
  std::unique_ptr<ChildProcess> server_, terminal_;
  std::string display_;
};

TEST_F(TerminalOnXvfb, XtermAndKittyShowTheFramesOwnPixelsAndLeaveNothingBehind) {
  // The message section holds one picture for ten seconds: the frame the
  // terminal must show, as --frames writes it.
  ASSERT_EQ(RunProgram(folder_->path, "--fast --display=none --from=message --to=torus-4 --frames=frames").status, 0);
  const RgbImage frame = ReadRgbPng(folder_->path / "frames" / "003710.png");
  ASSERT_EQ(frame.width, kScreenWidth);
  // kitty asked no question (named on the command line) gets its pictures
  // directly, compressed, as over ssh.
  const struct {
    const char* terminal;
    const char* arguments;
    bool shared;  // the pictures through shared memory
  } cases[] = {{"xterm", "", false}, {"kitty", "", true}, {"kitty", " --terminal-graphics=kitty", false}};
  for (const auto& c : cases) {
    const char* terminal = c.terminal;
    SCOPED_TRACE(std::string(terminal) + c.arguments);
    if (!ToolInstalled(terminal)) {
      ADD_FAILURE() << terminal << " is not installed";
      continue;
    }
    fs::remove(folder_->path / "status");
    SharedMemoryWatch shared;
    Start(terminal, std::string("--from=message --to=00:56") + c.arguments);
    double best = 255;
    Box where;
    RgbImage closest;
    WaitForScreen([&](const RgbImage& s) {
      const Box box = LitIn(s, 1000, 800);
      if (box.width < 300 || std::abs(box.width * 3.0 / (box.height * 4.0) - 1) > 0.02) return false;
      const double d = MeanDifference(s, box, frame);
      if (d < best) best = d, where = box, closest = s;
      return d < 4;
    });
    // Kept to be looked at.
    std::string error;
    fs::create_directories(fs::path(TARNWICK_BUILD_DIR) / "terminal-screens");
    if (!closest.rgb.empty())
      WriteRgbPng((fs::path(TARNWICK_BUILD_DIR) / "terminal-screens" /
                   (std::string(terminal) + (c.shared ? "-shared" : "") + "-message.png"))
                      .string(),
                  closest, &error);
    // The whole picture at 4:3, in real pixels: symbols could not come this close.
    EXPECT_LT(best, 4) << "the picture at " << where.x << "," << where.y << " " << where.width << "x" << where.height;
    EXPECT_GE(where.width, 500) << "as large as 80x25 cells hold";
    // The show ends by itself; the picture goes with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(folder_->path / "status") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadWholeFile(folder_->path / "status"), "0\n") << ReadWholeFile(folder_->path / "err.txt");
    const RgbImage after = WaitForScreen([](const RgbImage& s) { return LitIn(s, 1000, 800).width < 100; },
                                         std::chrono::seconds(5));
    EXPECT_LT(LitIn(after, 1000, 800).width, 100) << "the picture is still on the screen";
    // kitty here takes its pictures through shared memory; xterm is asked
    // the kitty question (an object of its own) and answers nothing.
    const pid_t pid = std::stoi("0" + ReadWholeFile(folder_->path / "pid"));
    const size_t made = shared.MadeBy(pid);
    std::printf("%s%s: %zu shared-memory objects, the pictures %s\n", terminal, c.arguments, made,
                made > 1 ? "through shared memory" : "sent directly");
    if (c.shared) {
      EXPECT_GT(made, 10U) << "the pictures went the direct way";
    } else {
      EXPECT_LE(made, 1U);
    }
    EXPECT_EQ(SharedObjectsOf(pid), std::vector<std::string>{}) << "left in /dev/shm";
    terminal_.reset();
  }
}

TEST_F(TerminalOnXvfb, KittyIsLeftNoSharedMemoryAfterEscOrSigterm) {
  if (!ToolInstalled("kitty") || !ToolInstalled("xdotool")) GTEST_SKIP() << "kitty or xdotool is not installed";
  for (const bool esc : {true, false}) {
    SCOPED_TRACE(esc ? "Esc" : "SIGTERM");
    fs::remove(folder_->path / "status");
    SharedMemoryWatch shared;
    // The tunnel: a new picture every refresh.
    Start("kitty", "--from=tunnel");
    const RgbImage shot = WaitForScreen([](const RgbImage& s) { return LitIn(s, 1000, 800).width >= 300; });
    ASSERT_GE(LitIn(shot, 1000, 800).width, 300) << "no picture";
    const pid_t pid = std::stoi("0" + ReadWholeFile(folder_->path / "pid"));
    ASSERT_GT(pid, 0);
    // A kitty slow to answer (a loaded machine) gets symbols first.
    const auto pictures = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shared.MadeBy(pid) <= 10 && std::chrono::steady_clock::now() < pictures)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(shared.MadeBy(pid), 10U) << "the pictures went the direct way";
    if (esc) {
      ToolOutput({"xdotool", "mousemove", "20", "20", "key", "Escape"}, {"DISPLAY=" + display_});
    } else {
      ::kill(pid, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(folder_->path / "status") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadWholeFile(folder_->path / "status"), esc ? "0\n" : "143\n")
        << ReadWholeFile(folder_->path / "err.txt");
    EXPECT_EQ(SharedObjectsOf(pid), std::vector<std::string>{}) << "left in /dev/shm";
    terminal_.reset();
  }
}

}  // namespace
