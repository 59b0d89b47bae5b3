// The window presenter: key mapping, and the program in a real window on a
// virtual X display (Xvfb), looked at from outside.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "present/window/module/window_keys.h"
#include "present/window/module/window_presenter.h"
#include "row_phases.h"
#include "run_program.h"
#include "viewer_trace.h"
#include "virtual_display.h"

namespace fs = std::filesystem;

namespace {

TEST(WindowKeys, HostKeysAsThePcSawThem) {
  struct Case {
    SDL_Keycode key;
    uint16_t modifiers;
    std::string expected;
  };
  const Case cases[] = {
      {SDLK_RETURN, KMOD_NONE, "\r"},
      {SDLK_KP_ENTER, KMOD_NONE, "\r"},
      {SDLK_BACKSPACE, KMOD_NONE, "\b"},
      {SDLK_TAB, KMOD_NONE, "\t"},
      {SDLK_F1, KMOD_NONE, std::string{'\0', 0x3B}},
      {SDLK_F10, KMOD_NONE, std::string{'\0', 0x44}},
      {SDLK_F12, KMOD_NONE, std::string{'\0', static_cast<char>(0x86)}},
      {SDLK_UP, KMOD_NONE, std::string{'\0', 0x48}},
      {SDLK_PAGEDOWN, KMOD_NONE, std::string{'\0', 0x51}},
      {SDLK_DELETE, KMOD_NONE, std::string{'\0', 0x53}},
      {SDLK_a, KMOD_LCTRL, "\x01"},
      {SDLK_z, KMOD_RCTRL, "\x1a"},
      // Keys with a character come as text input instead.
      {SDLK_a, KMOD_NONE, ""},
      {SDLK_SPACE, KMOD_NONE, ""},
      {SDLK_LSHIFT, KMOD_NONE, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PcKeyFor(c.key, c.modifiers), c.expected) << SDL_GetKeyName(c.key) << " mods " << c.modifiers;
}

TEST(WindowKeys, TypedTextKeepsWhatThePcCouldType) {
  EXPECT_EQ(PcKeysForText("a"), "a");
  EXPECT_EQ(PcKeysForText("Hi there!"), "Hi there!");
  EXPECT_EQ(PcKeysForText("\xc3\xa9t\xc3\xa9"), "t");
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const fs::path& file) {
  const std::string bytes = ReadWholeFile(file);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto word = [&](size_t at) {
    return (static_cast<uint8_t>(bytes[at]) << 24) | (static_cast<uint8_t>(bytes[at + 1]) << 16) |
           (static_cast<uint8_t>(bytes[at + 2]) << 8) | static_cast<uint8_t>(bytes[at + 3]);
  };
  return {static_cast<int>(word(16)), static_cast<int>(word(20))};
}

class InXvfb : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "xprop", "import"})
      if (!ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
    folder_ = std::make_unique<ShowFolder>("window");
    server_ = StartXvfb(folder_->path, "1280x1024x24", true, &display_);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }

  void TearDown() override {
    program_.reset();
    if (server_) server_->Signal(SIGTERM);
    server_.reset();
    folder_.reset();
  }

  void StartProgram(const std::vector<std::string>& arguments = {}, const std::string& environment = "") {
    ChildProcess::Options options;
    options.folder = folder_->path;
    // In a sanitizer build: the system's D-Bus and GL libraries keep a few
    // allocations to the end on purpose; their reports are not ours to read.
    // Screenshots go to the pictures folder, here one of the test's own.
    fs::create_directory(folder_->path / "pictures");
    options.environment = {"DISPLAY=" + display_, "LSAN_OPTIONS=detect_leaks=0",
                           "XDG_PICTURES_DIR=" + (folder_->path / "pictures").string()};
    if (!environment.empty()) options.environment.push_back(environment);
    options.errors = folder_->path / "err.txt";
    std::vector<std::string> command{TARNWICK_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    program_ = std::make_unique<ChildProcess>(command, options);
  }

  std::string X(const std::vector<std::string>& arguments) { return ToolOutput(arguments, {"DISPLAY=" + display_}); }

  // The windows of that name that the program itself made, by the process id
  // SDL gives each: its display probe, a process of its own, can show one
  // of the same name for a moment.
  std::string ProgramWindows(const std::string& name) {
    return X({"xdotool", "search", "--all", "--pid", std::to_string(program_->Pid()), "--name", name});
  }

  // The program's window once it is mapped and viewable, or "" after 30 s.
  std::string WaitForWindow() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string id = ProgramWindows("^Tarnwick 2D");
      id = id.substr(0, id.find('\n'));
      if (!id.empty() && X({"xwininfo", "-id", id}).find("Map State: IsViewable") != std::string::npos) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }

  // Types a key into the window, again every 300 ms, until `done` holds or
  // the bound passes. Even a viewable window may not take keys yet, and on a
  // loaded machine that moment comes late; a key sent then is lost.
  bool TypeUntil(const std::string& id, const std::string& key, const std::function<bool()>& done,
                 std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool served = false;
    while (!served && std::chrono::steady_clock::now() < deadline) {
      X({"xdotool", "key", "--window", id, key});
      for (auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
           !served && std::chrono::steady_clock::now() < next;
           std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        served = done();
    }
    // A window that closes at the press leaves xdotool without one to send
    // the release to: the key stays down on the display, and the next
    // program's window would see it held as it opens.
    X({"xdotool", "keyup", key});
    return served || done();
  }
  bool TypeUntilTheProgramEnds(const std::string& id, const std::string& key) {
    return TypeUntil(id, key, [&] { return !program_->Running(); });
  }

  std::pair<int, int> WindowSize(const std::string& id) {
    const std::string info = X({"xwininfo", "-id", id});
    auto field = [&](const std::string& name) {
      const size_t at = info.find(name);
      return at == std::string::npos ? 0 : std::stoi(info.substr(at + name.size()));
    };
    return {field("Width: "), field("Height: ")};
  }

  std::string Errors() { return ReadWholeFile(folder_->path / "err.txt"); }

  std::unique_ptr<ShowFolder> folder_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> program_;
  std::string display_;
};

TEST_F(InXvfb, PictureAtFourThreeWithBarsScreenshotAndCtrlC) {
  StartProgram();
  const std::string id = WaitForWindow();
  ASSERT_FALSE(id.empty()) << Errors();
  // The largest multiple of 320x240 that fits the 1280x1024 desktop.
  EXPECT_EQ(WindowSize(id), std::make_pair(1280, 960));

  X({"xdotool", "windowsize", id, "1000", "600"});
  // Well into the opening picture's fade in.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  ASSERT_EQ(WindowSize(id), std::make_pair(1000, 600));

  const fs::path shot = folder_->path / "pictures" / "tarnwick2d-shot-0001.png";
  TypeUntil(id, "ctrl+F5", [&] { return Errors().find("screenshot saved") != std::string::npos; });
  EXPECT_NE(Errors().find("screenshot saved to " + shot.string()), std::string::npos) << Errors();
  // The largest whole multiple of 320x240 in 1000x600, not the window's odd
  // size; beside it the frame itself, 320x200 with its palette.
  EXPECT_EQ(PngSize(shot), std::make_pair(640, 480)) << "sharp 4:3 at twice the size";
  const fs::path exact = folder_->path / "pictures" / "tarnwick2d-shot-0001-exact.png";
  EXPECT_EQ(PngSize(exact), std::make_pair(320, 200));
  const std::string header = ReadWholeFile(exact).substr(0, 26);
  ASSERT_EQ(header.size(), 26u);
  EXPECT_EQ(header[25], 3) << "an indexed PNG";

  // The window from outside: black bars left and right of an 800x600
  // picture, looked at again while a loaded machine has yet to draw it.
  const fs::path raw = folder_->path / "window.rgb";
  int left = 1000, right = -1;
  auto barsInPlace = [&] { return left >= 100 && left <= 104 && right <= 899 && right >= 895; };
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !barsInPlace() && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
    X({"import", "-window", id, "-depth", "8", "rgb:" + raw.string()});
    const std::string pixels = ReadWholeFile(raw);
    ASSERT_EQ(pixels.size(), 1000u * 600 * 3);
    left = 1000, right = -1;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 1000; ++x) {
        const auto* p = reinterpret_cast<const uint8_t*>(&pixels[(y * 1000 + x) * 3]);
        if (p[0] + p[1] + p[2] > 24) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
  }
  EXPECT_GE(left, 100);
  EXPECT_LE(left, 104);
  EXPECT_LE(right, 899);
  EXPECT_GE(right, 895);

  // Ctrl+C on the terminal the program was started from.
  program_->Signal(SIGINT);
  const auto status = program_->Wait(std::chrono::seconds(30));
  ASSERT_TRUE(status) << "still running after Ctrl+C";
  EXPECT_TRUE((WIFEXITED(*status) && WEXITSTATUS(*status) == 130) ||
              (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT))
      << *status << "\n"
      << Errors();
}

TEST_F(InXvfb, TheWindowCarriesTheIconAndEscapeEndsTheShowCleanly) {
  StartProgram();
  const std::string id = WaitForWindow();
  ASSERT_FALSE(id.empty()) << Errors();
  // The logo's initial, for the title bar and the task switcher.
  EXPECT_NE(X({"xprop", "-id", id, "_NET_WM_ICON"}).find("Icon (64 x 64)"), std::string::npos);
  ASSERT_TRUE(TypeUntilTheProgramEnds(id, "Escape")) << "still running after Esc";
  const auto status = program_->Wait(std::chrono::seconds(5));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Errors();
}

TEST_F(InXvfb, TheDisplayGoingAwayEndsTheShowAsAFailedOutput) {
  StartProgram({"--display=window", "--trace=t.jsonl", "--frames=f"});
  ASSERT_FALSE(WaitForWindow().empty()) << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The X server ends under the window, as when a remote session drops.
  server_->Signal(SIGKILL);
  const auto status = program_->Wait(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "still running without its display";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << "\n" << Errors();
  // The program's own word, not Xlib's.
  EXPECT_NE(Errors().find("tarnwick2d: the display " + display_ + " went away\n"), std::string::npos) << Errors();
  EXPECT_EQ(Errors().find("X connection"), std::string::npos) << Errors();
  EXPECT_EQ(Errors().find("XIO"), std::string::npos) << Errors();
  // The exports were finished as after any failure: the trace says how it
  // ended, and the frames, cut short, say how far they got instead of
  // leaving a list that would pass for the whole show.
  const std::string trace = ReadWholeFile(folder_->path / "t.jsonl");
  EXPECT_NE(trace.find("{\"event\":\"exit\",\"status\":1,"), std::string::npos) << trace.substr(trace.size() - 200);
  EXPECT_NE(Errors().find("tarnwick2d: frames stopped at "), std::string::npos) << Errors();
  EXPECT_FALSE(fs::exists(folder_->path / "f" / "frames.ffconcat"));
}

TEST_F(InXvfb, AKeyInTheWindowAnswersTheErrorReport) {
  fs::remove(folder_->path / "dat" / "1.bsv");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* key;
    int status;
  } cases[] = {
      {"a key", {}, "x", 1},
      // Running silently towards a later section, the report still shows and takes keys.
      {"a key, from a later section", {"--from=farewell"}, "x", 1},
      {"Esc, from a later section", {"--from=farewell"}, "Escape", 1},
      {"Ctrl+C, from a later section", {"--from=farewell"}, "ctrl+c", 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartProgram(c.arguments);
    const std::string id = WaitForWindow();
    ASSERT_FALSE(id.empty()) << Errors();
    // Past the report's short pause, which drops keys still held from before.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(program_->Running()) << "the report did not wait for a key: status "
                                     << program_->Wait(std::chrono::seconds(0)).value_or(-1) << "\n"
                                     << Errors();
    // The picture is black; the title bar says what happened and what to do.
    std::string title;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         title.find("press a key") == std::string::npos && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(100)))
      title = X({"xdotool", "getwindowname", id});
    EXPECT_EQ(title.rfind("Tarnwick 2D: ", 0), 0u) << title;
    EXPECT_NE(title.find("1.bsv: File not found in module TARNWICK"), std::string::npos) << title;
    EXPECT_NE(title.find("press a key"), std::string::npos) << title;
    ASSERT_TRUE(TypeUntilTheProgramEnds(id, c.key)) << "the key did not reach the report";
    const auto status = program_->Wait(std::chrono::seconds(5));
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << *status;
    EXPECT_NE(Errors().find("File not found"), std::string::npos) << Errors();
  }
}

TEST_F(InXvfb, FullscreenFromTheStart) {
  // Fullscreen is the window manager's to grant: a small one on this display.
  if (!ToolInstalled("openbox") || !ToolInstalled("xprop")) GTEST_SKIP() << "openbox or xprop is not installed";
  ChildProcess::Options options;
  options.environment = {"DISPLAY=" + display_};
  ChildProcess manager({"openbox", "--sm-disable"}, options);
  const auto managed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (X({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") == std::string::npos &&
         std::chrono::steady_clock::now() < managed)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(X({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id"), std::string::npos)
      << "the window manager did not start";
  StartProgram({"--fullscreen"});
  // The whole 1280x1024 screen, not the 1280x960 window it opens as
  // otherwise.
  std::string id, seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (id.empty() && std::chrono::steady_clock::now() < deadline) {
    std::stringstream ids(ProgramWindows("^Tarnwick 2D$"));
    seen.clear();
    for (std::string candidate; id.empty() && std::getline(ids, candidate);) {
      const auto [w, h] = WindowSize(candidate);
      const std::string state = X({"xprop", "-id", candidate, "_NET_WM_STATE"});
      seen += candidate + ": " + std::to_string(w) + "x" + std::to_string(h) + " " + state;
      if (std::make_pair(w, h) == std::make_pair(1280, 1024) &&
          state.find("_NET_WM_STATE_FULLSCREEN") != std::string::npos)
        id = candidate;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(id.empty()) << "no fullscreen window; last seen:\n" << seen << Errors();
  EXPECT_TRUE(TypeUntilTheProgramEnds(id, "Escape"));
  program_.reset();
  manager.Signal(SIGTERM);
  manager.Wait(std::chrono::seconds(5));
}

TEST_F(InXvfb, EveryControlShowsTheUnbrokenShowsFrames) {
  ASSERT_EQ(RunProgram(folder_->path, "--fast --display=none --trace=unbroken.jsonl").status, 0);
  StartProgram({"--start-time=12:00:00.00", "--trace=live.jsonl"});
  const std::string first = WaitForWindow();
  ASSERT_FALSE(first.empty()) << Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // The first key again until the window takes keys (a pause says so in the
  // title), slowly: a second Space that came through would resume.
  std::string id = first;
  auto paused = [&] { return X({"xdotool", "getwindowname", id}).rfind("Tarnwick 2D (paused)", 0) == 0; };
  for (int tries = 0; tries < 4 && !paused(); ++tries) {
    // The display probe's short-lived window of the same name may have been the one found.
    if (tries > 0) id = WaitForWindow();
    X({"xdotool", "key", "--window", id, "space"});
    for (int i = 0; i < 100 && !paused(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(paused()) << Errors();
  // The speed from the same table, said in the title when it is not 1x.
  X({"xdotool", "key", "--window", id, "less"});
  bool slower = false;
  for (int i = 0; i < 100 && !slower; ++i) {
    slower = X({"xdotool", "getwindowname", id}).find("(paused, 1/2x)") != std::string::npos;
    if (!slower) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(slower) << X({"xdotool", "getwindowname", id});
  X({"xdotool", "key", "--window", id, "greater"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Page Up and F1 here, p and ? in the terminal's test: the same table.
  for (const char* key : {"period", "period", "comma", "F1", "space", "Right", "Left", "n", "Next", "Prior", "Home"}) {
    X({"xdotool", "key", "--window", id, key});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(TypeUntilTheProgramEnds(id, "Escape")) << "still running after Esc";
  const auto status = program_->Wait(std::chrono::seconds(1));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << Errors();
  ExpectEveryControlServed(
      ReadViewerTrace(ReadWholeFile(folder_->path / "live.jsonl"), ReadWholeFile(folder_->path / "unbroken.jsonl")));
}

}  // namespace

namespace {
// The CRT look in the window, drawn by the CPU (as Xvfb has it) and through
// SDL's renderer, against the same still frame of a recording at the
// window's size: the same lines, by mean brightness per row phase.
TEST_F(InXvfb, CrtLookLooksAsInARecordingOnEitherWayOfDrawing) {
  if (!ToolInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // The message's text holds still from 3.4 s into its section for 10 s.
  const ProgramRun recorded = RunProgram(folder_->path,
                                         "--record=crt.mp4 --look=crt --record-scale=4 --from=message --to=00:58");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const std::string still = ToolOutput({"ffmpeg", "-v", "error", "-ss", "6", "-i", (folder_->path / "crt.mp4").string(),
                                        "-frames:v", "1", "-pix_fmt", "rgb24", "-f", "rawvideo", "pipe:1"});
  ASSERT_EQ(still.size(), 1280u * 960 * 3);
  const std::vector<double> expected = RowPhaseMeans(still, 1280, 0, 960, 24);
  for (const char* environment : {"", "SDL_RENDER_DRIVER=software"}) {
    SCOPED_TRACE(*environment ? environment : "the window's memory");
    StartProgram({"--look=crt", "--from=message"}, environment);
    const std::string id = WaitForWindow();
    ASSERT_FALSE(id.empty()) << Errors();
    ASSERT_EQ(WindowSize(id), std::make_pair(1280, 960));
    std::this_thread::sleep_for(std::chrono::seconds(7));
    const std::string shot = X({"import", "-window", id, "-depth", "8", "rgb:-"});
    ASSERT_EQ(shot.size(), still.size());
    const std::vector<double> seen = RowPhaseMeans(shot, 1280, 0, 960, 24);
    const auto [low, high] = std::minmax_element(seen.begin(), seen.end());
    EXPECT_LT(*low, 0.75 * *high) << "no scanlines in the window";
    // The video's encoder softens the lines a little: the same shape
    // (every phase brighter or darker together), within 10% of the brightest.
    double seenMean = 0, expectedMean = 0;
    for (int phase = 0; phase < 24; ++phase) {
      seenMean += seen[phase] / 24;
      expectedMean += expected[phase] / 24;
    }
    double together = 0, seenSpread = 0, expectedSpread = 0;
    for (int phase = 0; phase < 24; ++phase) {
      EXPECT_NEAR(seen[phase], expected[phase], 0.1 * *high) << "row phase " << phase;
      together += (seen[phase] - seenMean) * (expected[phase] - expectedMean);
      seenSpread += (seen[phase] - seenMean) * (seen[phase] - seenMean);
      expectedSpread += (expected[phase] - expectedMean) * (expected[phase] - expectedMean);
    }
    EXPECT_GT(together / std::sqrt(seenSpread * expectedSpread), 0.95);
    EXPECT_NEAR(seenMean, expectedMean, 2.0);
    EXPECT_TRUE(TypeUntilTheProgramEnds(id, "Escape"));
    program_.reset();
  }
}
}  // namespace
