// The terminal presenter: colours, cells, key bytes, and the program in a
// real terminal (tmux) that it must leave as it found it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "child_process.h"
#include "machine/clock/machine_clock.h"
#include "present/common/frame_copy.h"
#include "present/terminal/terminal_canvas.h"
#include "present/terminal/terminal_colours.h"
#include "present/terminal/terminal_input.h"
#include "present/terminal/terminal_picture.h"
#include "present/common/viewport.h"
#include "run_program.h"
#include "show/show_sequence.h"
#include "test_frame.h"
#include "viewer_trace.h"

namespace fs = std::filesystem;

namespace {

TEST(TerminalColour, NearestOfTheCubeOrTheGreyRamp) {
  struct Case {
    uint8_t r, g, b;
    int expected;
  };
  const Case cases[] = {
      {0, 0, 0, 16},        {255, 255, 255, 231}, {255, 0, 0, 196},    {0, 255, 0, 46},
      {0, 0, 255, 21},      {95, 135, 175, 67},   {128, 128, 128, 244}, {8, 8, 8, 232},
      {238, 238, 238, 255}, {100, 100, 104, 241}, {250, 128, 10, 208},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Xterm256Colour(c.r, c.g, c.b), c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(TerminalCharacters, CodePage437) {
  const std::pair<uint8_t, uint32_t> cases[] = {
      {0x00, ' '},     {0x01, 0x263A}, {0x41, 'A'},    {0x7E, '~'},    {0x7F, 0x2302}, {0x80, 0x00C7},
      {0xB0, 0x2591},  {0xC4, 0x2500}, {0xDB, 0x2588}, {0xDF, 0x2580}, {0xE1, 0x00DF}, {0xFF, 0x00A0},
  };
  for (const auto& [code, character] : cases) EXPECT_EQ(Cp437Character(code), character) << int(code);
}

TEST(TerminalKeys, BytesBecomePcKeyPresses) {
  using Keys = std::vector<std::string>;
  const std::string up = std::string{'\0', 0x48}, f1 = std::string{'\0', 0x3B}, f5 = std::string{'\0', 0x3F},
                    del = std::string{'\0', 0x53};
  struct Case {
    std::string bytes;
    Keys keys;
    int stop;
    bool suspend = false;
    std::vector<std::string> replies = {};
  };
  const Case cases[] = {
      {"ab", {"a", "b"}, -1},
      {"\r", {"\r"}, -1},
      {"\n", {"\r"}, -1},
      {"\x7f", {"\b"}, -1},
      {"\x1b[A", {up}, -1},
      {"\x1bOA", {up}, -1},
      {"\x1bOP", {f1}, -1},
      {"\x1b[15~", {f5}, -1},
      {"\x1b[3~x", {del, "x"}, -1},
      {"\x1b[200~q", {"q"}, -1},        // an unknown sequence is skipped whole
      {"\xc3\xa9!", {"!"}, -1},         // no PC code for a non-ASCII character
      {"\x1b", {}, 0},                  // Esc on its own ends the show
      {"x\x03y", {"x"}, 130},           // so does Ctrl+C, as SIGINT would
      {"x\x1ay", {"x"}, -1, true},      // Ctrl+Z stops it, as SIGTSTP would
      // The terminal's answers, even late ones, are neither keys nor Esc.
      {"\x1b[?62;4;22cq", {"q"}, -1, false, {"\x1b[?62;4;22c"}},
      {"\x1b[>1;4000;26c\x1b[6;18;9t", {}, -1, false, {"\x1b[>1;4000;26c", "\x1b[6;18;9t"}},
      {"\x1b_Gi=31;OK\x1b\\n", {"n"}, -1, false, {"\x1b_Gi=31;OK\x1b\\"}},
      {"\x1bP>|xterm(379)\x1b\\", {}, -1, false, {"\x1bP>|xterm(379)\x1b\\"}},
      {"\x1b]11;rgb:0000/0000/0000\a.", {"."}, -1, false, {"\x1b]11;rgb:0000/0000/0000\a"}},
      {"\x1b_Gi=31;O", {}, -1, false, {"\x1b_Gi=31;O"}},  // cut off: the rest is dropped, not typed
  };
  for (const Case& c : cases) {
    const TerminalInput input = ParseTerminalInput(c.bytes);
    EXPECT_EQ(input.keys, c.keys) << testing::PrintToString(c.bytes);
    EXPECT_EQ(input.stopStatus, c.stop) << testing::PrintToString(c.bytes);
    EXPECT_EQ(input.suspend, c.suspend) << testing::PrintToString(c.bytes);
    EXPECT_EQ(input.replies, c.replies) << testing::PrintToString(c.bytes);
  }
}

TEST(TerminalCanvas, SendsOnlyWhatChanged) {
  TerminalCanvas canvas(20, 5, ColourDepth::TrueColour);
  canvas.Clear();
  canvas.At(3, 1) = {0x2580, 0xFF0000, 0x0000FF};
  const std::string first = canvas.Flush();
  EXPECT_NE(first.find("\x1b[1;1H"), std::string::npos);
  EXPECT_NE(first.find("38;2;255;0;0;48;2;0;0;255m\xe2\x96\x80"), std::string::npos);
  EXPECT_EQ(canvas.Flush(), "") << "nothing changed, nothing sent";

  // Neighbours go out in one run: no second move, no colour sent twice.
  canvas.At(7, 4) = {'A', 0xFFFFFF, 0x000000};
  canvas.At(8, 4) = {'B', 0xFFFFFF, 0x000000};
  EXPECT_EQ(canvas.Flush(), "\x1b[5;8H\x1b[38;2;255;255;255;48;2;0;0;0mAB");

  // A blank shows no foreground: changing it is no change.
  canvas.At(10, 4) = {' ', 0x123456, 0x000000};
  EXPECT_EQ(canvas.Flush(), "");

  canvas.Invalidate();
  const std::string all = canvas.Flush();
  EXPECT_NE(all.find("\x1b[1;1H"), std::string::npos);
  EXPECT_GE(std::count(all.begin(), all.end(), ' '), 20 * 5 - 3);
}

TEST(TerminalCanvas, PaletteFallbackSendsIndexesAndIgnoresInvisibleChanges) {
  TerminalCanvas canvas(4, 1, ColourDepth::Palette256);
  canvas.Clear();
  canvas.At(0, 0) = {0x2580, 0xFF0000, 0x000000};
  const std::string first = canvas.Flush();
  EXPECT_NE(first.find("38;5;196;48;5;16m"), std::string::npos) << first;
  EXPECT_EQ(first.find("38;2;"), std::string::npos);
  // Within the same palette entry: the terminal would show no difference.
  canvas.At(0, 0) = {0x2580, 0xFE0101, 0x010101};
  EXPECT_EQ(canvas.Flush(), "");
}

TEST(TerminalPicture, GraphicsFillTheFourThreeAreaWithHalfBlocks) {
  TestFrame frame;
  // Colour 1 red; the top half of the screen red, the bottom half black, and
  // one white line at the very bottom.
  frame.dac[3] = 63;
  frame.dac[6] = frame.dac[7] = frame.dac[8] = 63;
  std::fill(frame.pixels.begin(), frame.pixels.begin() + kScreenBytes / 2, 1);
  std::fill(frame.pixels.end() - kScreenWidth * 4, frame.pixels.end(), 2);
  TerminalCanvas canvas(80, 24, ColourDepth::TrueColour);
  DrawFrame(canvas, frame.View(ScreenMode::Graphics), false);
  // 80x24 cells hold 64x48 pixels at 4:3, from column 8.
  EXPECT_EQ(canvas.At(7, 0).background, 0x000000u) << "bar on the left";
  EXPECT_EQ(canvas.At(72, 0).background, 0x000000u) << "bar on the right";
  EXPECT_EQ(canvas.At(8, 0).background, 0xFF0000u);
  EXPECT_EQ(canvas.At(71, 11).background, 0xFF0000u);
  EXPECT_EQ(canvas.At(40, 12).background, 0x000000u);
  // The white line, 4 of 200 rows, fills most of the last of 48 pixel rows:
  // shrunk, not dropped.
  const TerminalCell& bottom = canvas.At(40, 23);
  EXPECT_EQ(bottom.character, 0x2580u);
  EXPECT_EQ(bottom.foreground, 0x000000u);
  EXPECT_GT(bottom.background & 0xFF, 200u);

  DrawFrame(canvas, frame.View(ScreenMode::Graphics), true);
  // Square pixels: 8:5 is 77 of 80 columns at full height.
  EXPECT_EQ(canvas.At(0, 0).background, 0x000000u);
  EXPECT_EQ(canvas.At(1, 0).background, 0xFF0000u);
  EXPECT_EQ(canvas.At(77, 0).background, 0xFF0000u);
  EXPECT_EQ(canvas.At(78, 0).background, 0x000000u);
}

TEST(TerminalPicture, TextScreenAsCharactersCentredOrCropped) {
  TestFrame frame;
  frame.text[0] = 'M';
  frame.text[1] = 0x1F;  // white on blue
  frame.text[2 * (24 * 80 + 79)] = 0xDB;
  frame.text[2 * (24 * 80 + 79) + 1] = 0x8E;  // yellow, blink bit set
  TerminalCanvas wide(100, 30, ColourDepth::TrueColour);
  DrawFrame(wide, frame.View(ScreenMode::Text), false);
  EXPECT_EQ(wide.At(10, 2).character, uint32_t{'M'});
  EXPECT_EQ(wide.At(10, 2).foreground, 0xFFFFFFu);
  EXPECT_EQ(wide.At(10, 2).background, 0x0000AAu);
  EXPECT_EQ(wide.At(89, 26).character, 0x2588u);
  EXPECT_EQ(wide.At(89, 26).foreground, 0xFFFF55u);
  EXPECT_EQ(wide.At(89, 26).background, 0x000000u) << "blink is not a bright background";

  TerminalCanvas small(40, 10, ColourDepth::TrueColour);
  DrawFrame(small, frame.View(ScreenMode::Text), false);
  EXPECT_EQ(small.At(0, 0).character, uint32_t{'M'});
}

// --- Fewer colours than 24-bit ---

// A refresh of the real show, run silently up to it.
FrameCopy ShowFrame(int64_t number) {
  struct Arrived {};
  struct Catch : MachineObserver {
    FrameCopy copy;
    void OnRefresh(const Frame& frame) override {
      copy.Take(frame);
      throw Arrived{};
    }
  } catcher;
  ShowFolder folder("terminal-frame");
  const auto old = fs::current_path();
  fs::current_path(folder.path);
  SetMachineObserver(&catcher);
  ResetShowState(kNoon);
  RunSilentlyTo(number, false);
  try {
    ShowSequence();
  } catch (const Arrived&) {
  } catch (...) {
  }
  SetMachineObserver(nullptr);
  fs::current_path(old);
  return catcher.copy;
}

// What a terminal shows after the bytes: each cell's upper and lower colour
// codes as sent (a blank shows its background in both halves).
struct ShownCell {
  uint32_t upper = 0, lower = 0;
  bool operator==(const ShownCell&) const = default;
};
std::vector<ShownCell> Replay(const std::string& bytes, int columns, int rows) {
  std::vector<ShownCell> cells(static_cast<size_t>(columns) * rows);
  int row = 0, column = 0;
  uint32_t fg = 0, bg = 0;
  for (size_t i = 0; i < bytes.size();) {
    if (bytes[i] == '\x1b') {
      const size_t end = bytes.find_first_of("Hm", i);
      std::vector<int> numbers;
      std::stringstream params(bytes.substr(i + 2, end - i - 2));
      for (std::string n; std::getline(params, n, ';');) numbers.push_back(n.empty() ? 0 : std::stoi(n));
      if (bytes[end] == 'H') {
        row = numbers[0] - 1;
        column = numbers[1] - 1;
      }
      for (size_t k = 0; bytes[end] == 'm' && k < numbers.size(); ++k) {
        const int n = numbers[k];
        if ((n == 38 || n == 48) && numbers[k + 1] == 2) {
          (n == 38 ? fg : bg) = static_cast<uint32_t>(numbers[k + 2] << 16 | numbers[k + 3] << 8 | numbers[k + 4]);
          k += 4;
        } else if (n == 38 || n == 48) {
          (n == 38 ? fg : bg) = static_cast<uint32_t>(numbers[k + 2]);
          k += 2;
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
          fg = static_cast<uint32_t>(n % 10 + (n >= 90 ? 8 : 0));
        } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
          bg = static_cast<uint32_t>(n % 10 + (n >= 100 ? 8 : 0));
        }
      }
      i = end + 1;
      continue;
    }
    const bool blank = bytes[i] == ' ';
    const auto lead = static_cast<unsigned char>(bytes[i]);
    i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    cells[static_cast<size_t>(row) * columns + column++] = {blank ? bg : fg, bg};
  }
  return cells;
}

TEST(TerminalColours, TwentyFourBitWhereTheTerminalIsKnownToDrawIt) {
  const struct {
    std::vector<std::string> environment;
    std::string asked;
    ColourDepth depth;
  } cases[] = {
      {{"COLORTERM=truecolor", "TERM=xterm-256color"}, "", ColourDepth::TrueColour},
      {{"COLORTERM=24bit"}, "", ColourDepth::TrueColour},
      // Over ssh COLORTERM stays behind, TERM comes along.
      {{"TERM=xterm-kitty"}, "", ColourDepth::TrueColour},
      {{"TERM=alacritty"}, "", ColourDepth::TrueColour},
      {{"TERM=foot"}, "", ColourDepth::TrueColour},
      {{"TERM=xterm-256color", "VTE_VERSION=6800"}, "", ColourDepth::TrueColour},
      {{"TERM=xterm-256color", "KONSOLE_VERSION=220401"}, "", ColourDepth::TrueColour},
      {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, "", ColourDepth::TrueColour},
      {{"TERM=xterm-256color", "VTE_VERSION=3405"}, "", ColourDepth::Palette256},
      {{"TERM=xterm-256color"}, "", ColourDepth::Palette256},
      {{"TERM=linux"}, "", ColourDepth::Palette16},
      {{"TERM=screen"}, "", ColourDepth::Palette16},
      {{"COLORTERM=truecolor"}, "256", ColourDepth::Palette256},
      {{"TERM=linux"}, "24bit", ColourDepth::TrueColour},
      {{"TERM=xterm-kitty"}, "16", ColourDepth::Palette16},
  };
  const char* const kNames[] = {"COLORTERM", "TERM", "TERM_PROGRAM", "VTE_VERSION", "KONSOLE_VERSION", "WT_SESSION"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : kNames) saved[name] = std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt;
  for (const auto& c : cases) {
    for (const char* name : kNames) ::unsetenv(name);
    for (const std::string& e : c.environment) ::setenv(e.substr(0, e.find('=')).c_str(), e.substr(e.find('=') + 1).c_str(), 1);
    EXPECT_EQ(TerminalColourDepth(c.asked), c.depth) << testing::PrintToString(c.environment) << " asked " << c.asked;
  }
  for (const auto& [name, value] : saved) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

TEST(TerminalColours, EndCreditsTextStaysApartFromItsBackgroundInFewerColours) {
  // Well into the scroll: lines of blue-grey credits (colours 8..15) over a
  // blue-to-violet ramp (0..7), at 160x50 cells.
  const FrameCopy frame = ShowFrame(5800);
  ASSERT_EQ(frame.number, 5800);
  constexpr int kColumns = 160, kRows = 50;
  const TerminalPicture picture = FitTerminal(kColumns, kRows, DisplayAspect(ScreenMode::Graphics, false));
  // How much of a cell's part of the screen is text.
  auto textShare = [&](int column, int row) {
    const int x = column - picture.column, y = 2 * (row - picture.row);
    if (x < 0 || x >= picture.width || y < 0 || y + 1 >= picture.height) return -1.0;
    int text = 0, all = 0;
    for (int sy = y * kScreenHeight / picture.height; sy < (y + 2) * kScreenHeight / picture.height; ++sy)
      for (int sx = x * kScreenWidth / picture.width; sx < (x + 1) * kScreenWidth / picture.width; ++sx, ++all)
        text += frame.pixels[sy * kScreenWidth + sx] >= 8 && frame.pixels[sy * kScreenWidth + sx] <= 15;
    return static_cast<double>(text) / all;
  };
  TerminalCanvas full(kColumns, kRows, ColourDepth::TrueColour);
  DrawFrame(full, frame.View(), false);
  const std::vector<ShownCell> truth = Replay(full.Flush(), kColumns, kRows);
  auto apart = [](uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >= 12) return true;
    return false;
  };
  auto nearest = [](uint32_t rgb) { return Xterm256Colour(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); };
  for (ColourDepth depth : {ColourDepth::Palette256, ColourDepth::Palette16}) {
    SCOPED_TRACE(depth == ColourDepth::Palette16 ? "16 colours" : "256 colours");
    TerminalCanvas few(kColumns, kRows, depth);
    DrawFrame(few, frame.View(), false);
    const std::vector<ShownCell> shown = Replay(few.Flush(), kColumns, kRows);
    int textCells = 0, lost = 0, lostToNearest = 0;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        if (textShare(c, r) < 0.25) continue;
        // The closest cell of pure background in the row, either side.
        int background = -1;
        for (int d = 1; d <= 6 && background < 0; ++d)
          for (int b : {c - d, c + d})
            if (background < 0 && b >= 0 && b < kColumns && textShare(b, r) == 0) background = b;
        if (background < 0) continue;
        const ShownCell& t = truth[r * kColumns + c];
        const ShownCell& tb = truth[r * kColumns + background];
        if (!apart(t.upper, tb.upper) && !apart(t.lower, tb.lower)) continue;
        ++textCells;
        if (shown[r * kColumns + c] == shown[r * kColumns + background]) {
          ++lost;
          ADD_FAILURE() << "row " << r << " column " << c << " shows as its background at column " << background;
        }
        if (nearest(t.upper) == nearest(tb.upper) && nearest(t.lower) == nearest(tb.lower)) ++lostToNearest;
      }
    }
    EXPECT_GT(textCells, 300) << "a frame with credits on it";
    EXPECT_EQ(lost, 0) << "of " << textCells << " text cells";
    if (depth == ColourDepth::Palette256) {
      EXPECT_GT(lostToNearest, 0) << "the nearest of the 256 alone keeps them all: the case shows nothing";
    }
  }
}

// --- The program in tmux ---

class InTmux : public testing::Test {
 protected:
  void SetUp() override {
    if (!ToolInstalled("tmux")) GTEST_SKIP() << "tmux is not installed";
    socket_ = "tarnwick-test-" + std::to_string(::getpid());
  }
  void TearDown() override {
    if (!socket_.empty()) Tmux({"kill-server"});
  }
  std::string Tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-L", socket_});
    return ToolOutput(arguments, {"TERM=xterm-256color"});
  }
  // Runs `command` in a fresh 100x30 pane, then keeps the pane open.
  void Start(const std::string& command) {
    Tmux({"new-session", "-d", "-s", "show", "-x", "100", "-y", "30", command + "; sleep 600"});
  }
  // An interactive shell with job control in the pane, for Ctrl+Z and fg.
  void StartShell() {
    Tmux({"new-session", "-d", "-s", "show", "-x", "100", "-y", "30",
          "env PS1='shell> ' bash --norc --noprofile -i"});
    ASSERT_TRUE(WaitForPane("shell>")) << Pane(false);
  }
  void Type(const std::string& line) { Tmux({"send-keys", "-t", "show", line, "Enter"}); }
  bool WaitForFlags(const std::string& flags, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Flags() != flags + "\n") {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  std::string Pane(bool escapes) {
    return escapes ? Tmux({"capture-pane", "-p", "-e", "-t", "show"}) : Tmux({"capture-pane", "-p", "-t", "show"});
  }
  std::string Flags() { return Tmux({"display-message", "-p", "-t", "show", "#{alternate_on} #{cursor_flag}"}); }
  // Whether the pane shows `text` within the bound; a loaded machine may take long to draw.
  bool WaitForPane(const std::string& text, bool escapes = false,
                   std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Pane(escapes).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }
  static bool WaitFor(const fs::path& file, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!fs::exists(file) || fs::file_size(file) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  std::string socket_;
};

TEST_F(InTmux, PlaysInColourAndCtrlCRestoresTheTerminal) {
  ShowFolder folder("terminal");
  const std::string dir = folder.path.string();
  Start("cd '" + dir + "' && stty -g > before && COLORTERM=truecolor '" TARNWICK_BINARY
        "' --display=terminal; echo $? > status; stty -g > after");
  // Half blocks in 24-bit colour once the picture is up.
  WaitForPane("\xe2\x96\x80", true);
  WaitForPane(";2;", true);
  const std::string playing = Pane(true);
  EXPECT_NE(playing.find("\x1b["), std::string::npos);
  EXPECT_NE(playing.find(";2;"), std::string::npos) << "24-bit colour";
  EXPECT_NE(playing.find("\xe2\x96\x80"), std::string::npos) << "half blocks";
  EXPECT_EQ(Flags(), "1 0\n") << "the other screen, no cursor";

  Tmux({"send-keys", "-t", "show", "xyz"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Tmux({"send-keys", "-t", "show", "C-c"});
  ASSERT_TRUE(WaitFor(folder.path / "after", std::chrono::seconds(10))) << Pane(false);
  EXPECT_EQ(ReadWholeFile(folder.path / "status"), "130\n");
  EXPECT_EQ(ReadWholeFile(folder.path / "after"), ReadWholeFile(folder.path / "before")) << "terminal settings";
  EXPECT_EQ(Flags(), "0 1\n") << "back on the shell's screen with the cursor";
  const std::string after = Pane(false);
  EXPECT_EQ(after.find("xyz"), std::string::npos) << "typed keys were echoed:\n" << after;
  EXPECT_EQ(after.find("^C"), std::string::npos) << after;
}

TEST_F(InTmux, StoppedTheShellHasItsTerminalAndAfterFgTheShowHasItBack) {
  const struct {
    const char* name;
    bool fromOutside;  // kill -TSTP, else Ctrl+Z on the terminal
  } cases[] = {{"Ctrl+Z", false}, {"kill -TSTP", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("terminal-stop");
    StartShell();
    Type("cd '" + folder.path.string() + "' && stty -g > before");
    Type("sh -c 'echo $$ > pid; exec \"$0\" --display=terminal' '" TARNWICK_BINARY "'");
    ASSERT_TRUE(WaitForPane("\xe2\x96\x80")) << Pane(false);
    ASSERT_TRUE(WaitForFlags("1 0"));
    if (c.fromOutside) {
      ASSERT_TRUE(WaitFor(folder.path / "pid", std::chrono::seconds(10)));
      ASSERT_EQ(::kill(std::stoi(ReadWholeFile(folder.path / "pid")), SIGTSTP), 0);
    } else {
      Tmux({"send-keys", "-t", "show", "C-z"});
    }
    // Stopped: the shell's own screen, its cursor, and its settings.
    EXPECT_TRUE(WaitForFlags("0 1")) << Flags();
    EXPECT_TRUE(WaitForPane("Stopped")) << Pane(false);
    Type("stty -g > during");
    ASSERT_TRUE(WaitFor(folder.path / "during", std::chrono::seconds(10))) << Pane(false);
    EXPECT_EQ(ReadWholeFile(folder.path / "during"), ReadWholeFile(folder.path / "before")) << "terminal settings";

    // Continued: the other screen again, drawn anew, and keys unechoed,
    // one at a time: Esc alone ends the show.
    Type("fg");
    EXPECT_TRUE(WaitForFlags("1 0")) << Flags();
    EXPECT_TRUE(WaitForPane("\xe2\x96\x80")) << Pane(false);
    Tmux({"send-keys", "-t", "show", "Escape"});
    EXPECT_TRUE(WaitForFlags("0 1")) << Flags();
    Type("echo $? > status; stty -g > after");
    ASSERT_TRUE(WaitFor(folder.path / "after", std::chrono::seconds(20))) << Pane(false);
    EXPECT_EQ(ReadWholeFile(folder.path / "status"), "0\n");
    EXPECT_EQ(ReadWholeFile(folder.path / "after"), ReadWholeFile(folder.path / "before")) << "terminal settings";
    Tmux({"kill-server"});
  }
}

TEST_F(InTmux, EscAndCtrlCEndTheShowWhileFfmpegTakesNoFrames) {
  const struct {
    const char* key;
    const char* status;
  } cases[] = {{"Escape", "0\n"}, {"C-c", "130\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ShowFolder folder("terminal-hung-ffmpeg");
    fs::create_directory(folder.path / "bin");
    std::ofstream(folder.path / "bin" / "ffmpeg") << "#!/bin/sh\necho $$ > started\nexec sleep 600\n";
    fs::permissions(folder.path / "bin" / "ffmpeg", fs::perms::owner_all);
    Start("cd '" + folder.path.string() + "' && PATH=\"$PWD/bin:$PATH\" '" TARNWICK_BINARY
          "' --display=terminal --record=show.mkv; echo $? > status");
    ASSERT_TRUE(WaitFor(folder.path / "started", std::chrono::seconds(20))) << Pane(false);
    // Long enough for its pipe to fill, so that the machine waits on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(fs::exists(folder.path / "status"));
    Tmux({"send-keys", "-t", "show", c.key});
    ASSERT_TRUE(WaitFor(folder.path / "status", std::chrono::seconds(10))) << Pane(false);
    EXPECT_EQ(ReadWholeFile(folder.path / "status"), c.status);
    EXPECT_EQ(Flags(), "0 1\n");
    EXPECT_FALSE(fs::exists(folder.path / "show.mkv"));
    Tmux({"kill-server"});
  }
}

TEST_F(InTmux, FarewellIsLeftInTheTerminal) {
  ShowFolder folder("terminal-end");
  Start("cd '" + folder.path.string() + "' && '" TARNWICK_BINARY
        "' --display=terminal --fast --from=farewell; echo $? > status");
  ASSERT_TRUE(WaitFor(folder.path / "status", std::chrono::seconds(20))) << Pane(false);
  EXPECT_EQ(ReadWholeFile(folder.path / "status"), "0\n");
  EXPECT_EQ(Flags(), "0 1\n");
  EXPECT_NE(Pane(false).find("brindlecrow"), std::string::npos) << Pane(false);
}

TEST_F(InTmux, AKeyAnswersTheErrorReportWhichStaysReadable) {
  const struct {
    const char* name;
    const char* arguments;
    const char* key;
    const char* status;
  } cases[] = {
      {"a key", "", "q", "1\n"},
      // Running silently towards a later section, the report still takes keys.
      {"a key, from a later section", " --from=farewell", "q", "1\n"},
      {"Esc, from a later section", " --from=farewell", "Escape", "1\n"},
      {"Ctrl+C, from a later section", " --from=farewell", "C-c", "130\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("terminal-report");
    fs::remove(folder.path / "dat" / "1.bsv");
    Start("cd '" + folder.path.string() + "' && '" TARNWICK_BINARY "' --display=terminal" + c.arguments +
          "; echo $? > status");
    // Once the report's black screen is drawn on the other screen, past its
    // short pause, which drops keys still held from before.
    EXPECT_TRUE(WaitForPane("\x1b[48;", true)) << Pane(true);
    EXPECT_EQ(Flags(), "1 0\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(fs::exists(folder.path / "status")) << "the report did not wait for a key";
    Tmux({"send-keys", "-t", "show", c.key});
    ASSERT_TRUE(WaitFor(folder.path / "status", std::chrono::seconds(20))) << Pane(false);
    EXPECT_EQ(ReadWholeFile(folder.path / "status"), c.status);
    EXPECT_EQ(Flags(), "0 1\n");
    // Said on the other screen, so said again once the shell's screen is back.
    EXPECT_NE(Pane(false).find("File not found"), std::string::npos) << Pane(false);
    Tmux({"kill-server"});
  }
}

TEST_F(InTmux, EveryControlShowsTheUnbrokenShowsFrames) {
  ShowFolder folder("terminal-controls");
  const std::string dir = folder.path.string();
  ASSERT_EQ(RunProgram(folder.path, "--fast --display=none --trace=unbroken.jsonl").status, 0);
  Start("cd '" + dir + "' && '" TARNWICK_BINARY
        "' --display=terminal --start-time=12:00:00.00 --trace=live.jsonl; echo $? > status");
  // Within the opening picture, once it shows.
  WaitForPane("\xe2\x96\x80");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Each key after the one before has been served; the machine takes them in order.
  Tmux({"send-keys", "-t", "show", "Space"});
  // Paused: the status line over the picture, in the bottom row.
  WaitForPane("paused  opening");
  const std::string pane = Pane(false);
  EXPECT_NE(pane.find("paused  opening  00:0"), std::string::npos) << pane;
  EXPECT_NE(pane.find(" / 01:43."), std::string::npos) << pane;
  EXPECT_NE(pane.find("  frame "), std::string::npos) << pane;
  // The speed from the same table, said in the status line when it is not 1x.
  Tmux({"send-keys", "-t", "show", "<"});
  EXPECT_TRUE(WaitForPane("  1/2x   Space", false, std::chrono::seconds(10))) << Pane(false);
  Tmux({"send-keys", "-t", "show", ">"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const char* key : {".", ".", ",", "?", "Space", "Right", "Left", "n", "NPage", "p", "Home", "Escape"}) {
    Tmux({"send-keys", "-t", "show", key});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The keys, asked for with ?, over the picture.
    if (std::string(key) == "?") {
      EXPECT_TRUE(WaitForPane("while paused: the previous refresh", false, std::chrono::seconds(10))) << Pane(false);
    }
  }
  ASSERT_TRUE(WaitFor(folder.path / "status", std::chrono::seconds(10))) << Pane(false);
  EXPECT_EQ(ReadWholeFile(folder.path / "status"), "0\n");
  ExpectEveryControlServed(ReadViewerTrace(ReadWholeFile(folder.path / "live.jsonl"),
                                           ReadWholeFile(folder.path / "unbroken.jsonl")));
}

}  // namespace
