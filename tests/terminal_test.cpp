// The terminal presenter: colours, cells, key bytes, the picture in symbols
// at every depth, and the program in a real terminal (tmux) that it must
// leave as it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "machine/clock/machine_clock.h"
#include "model_terminal.h"
#include "present/common/frame_copy.h"
#include "present/common/viewport.h"
#include "present/terminal/terminal_canvas.h"
#include "present/terminal/terminal_colours.h"
#include "present/terminal/terminal_input.h"
#include "present/terminal/terminal_picture.h"
#include "present/terminal/terminal_renderer.h"
#include "present/terminal/terminal_symbols.h"
#include "run_program.h"
#include "show/show_sequence.h"
#include "test_frame.h"
#include "viewer_trace.h"

namespace fs = std::filesystem;

namespace {

TEST(TerminalCharacters, CodePage437) {
  const std::pair<uint8_t, uint32_t> cases[] = {
      {0x00, ' '},    {0x01, 0x263A}, {0x41, 'A'},    {0x7E, '~'},    {0x7F, 0x2302}, {0x80, 0x00C7},
      {0xB0, 0x2591}, {0xC4, 0x2500}, {0xDB, 0x2588}, {0xDF, 0x2580}, {0xE1, 0x00DF}, {0xFF, 0x00A0},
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
      {"\x1b[200~q", {"q"}, -1},    // an unknown sequence is skipped whole
      {"\xc3\xa9!", {"!"}, -1},     // no PC code for a non-ASCII character
      {"\x1b", {}, 0},              // Esc on its own ends the show
      {"x\x03y", {"x"}, 130},       // so does Ctrl+C, as SIGINT would
      {"x\x1ay", {"x"}, -1, true},  // Ctrl+Z stops it, as SIGTSTP would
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

TEST(TerminalKeys, AnswersAndKeysCutBetweenReadsComeOutWhole) {
  // Keys and answers as a terminal sends them; cut anywhere into two reads,
  // the reader gives what the whole gives, and never an Esc of its own.
  const std::string bytes = std::string(
                                "a\x1b[A\x1b[?62;c\x1b_Gi=31;OK\x1b\\\x1bOPq\x1b[>1;4000;26c\x1b]11;rgb:0/0/0\a") +
                            "\x1b[6;18;9tz";
  const TerminalInput whole = ParseTerminalInput(bytes);
  ASSERT_EQ(whole.replies.size(), 5u);
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    TerminalInputReader reader;
    TerminalInput first = reader.Read(std::string_view(bytes).substr(0, cut));
    const TerminalInput second = reader.Read(std::string_view(bytes).substr(cut));
    first.keys.insert(first.keys.end(), second.keys.begin(), second.keys.end());
    first.replies.insert(first.replies.end(), second.replies.begin(), second.replies.end());
    EXPECT_EQ(first.keys, whole.keys) << cut;
    EXPECT_EQ(first.replies, whole.replies) << cut;
    EXPECT_EQ(std::max(first.stopStatus, second.stopStatus), -1) << cut;
    EXPECT_FALSE(reader.Holding()) << cut;
  }
}

TEST(TerminalKeys, WhatTheReaderHoldsIsTakenAsItStandsOnceNothingMoreComes) {
  TerminalInputReader reader;
  // A lone Esc is the Esc key after a short wait...
  EXPECT_EQ(reader.Read("\x1b").stopStatus, -1);
  ASSERT_TRUE(reader.Holding());
  EXPECT_EQ(reader.Patience(), kLoneEscapeWait);
  EXPECT_EQ(reader.Flush().stopStatus, 0);
  EXPECT_FALSE(reader.Holding());
  // ... and after a longer one while an answer is due, which may begin so.
  reader.AnswerDue();
  EXPECT_EQ(reader.Read("\x1b").stopStatus, -1);
  EXPECT_EQ(reader.Patience(), kSequenceWait);
  EXPECT_EQ(reader.Read("[?62;c").replies, std::vector<std::string>{"\x1b[?62;c"});
  EXPECT_EQ(reader.Read("\x1b").stopStatus, -1);
  EXPECT_EQ(reader.Patience(), kLoneEscapeWait) << "the answer came";
  // An answer cut off for good is dropped, not typed.
  EXPECT_TRUE(reader.Flush().keys.empty());
  EXPECT_TRUE(reader.Read("\x1b_Gi=31;O").keys.empty());
  EXPECT_EQ(reader.Patience(), kSequenceWait);
  const TerminalInput cut = reader.Flush();
  EXPECT_TRUE(cut.keys.empty());
  EXPECT_EQ(cut.stopStatus, -1);
  // Keys after a stop are not for the show.
  EXPECT_EQ(reader.Read("x\x03\x1b[").stopStatus, 130);
  EXPECT_FALSE(reader.Holding());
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

  // A cell under an image is left to it.
  canvas.At(12, 2) = {kImageCell, 0, 0};
  EXPECT_EQ(canvas.Flush(), "");

  canvas.Invalidate();
  const std::string all = canvas.Flush();
  EXPECT_NE(all.find("\x1b[1;1H"), std::string::npos);
  EXPECT_GE(std::count(all.begin(), all.end(), ' '), 20 * 5 - 4);
}

TEST(TerminalCanvas, ColoursAsEachDepthAsksForThem) {
  const struct {
    ColourDepth depth;
    TerminalCell cell;
    std::string expected;
  } cases[] = {
      {ColourDepth::TrueColour, {0x2580, 0xFF0000, 0x0000FF}, "\x1b[1;1H\x1b[38;2;255;0;0;48;2;0;0;255m\xe2\x96\x80"},
      {ColourDepth::Palette256, {0x2580, 196, 16}, "\x1b[1;1H\x1b[38;5;196;48;5;16m\xe2\x96\x80"},
      {ColourDepth::Palette16, {0x2580, 9, 4}, "\x1b[1;1H\x1b[91;44m\xe2\x96\x80"},
      {ColourDepth::Palette16, {0x2580, 7, 12}, "\x1b[1;1H\x1b[37;104m\xe2\x96\x80"},
      // Mono: light on dark as the terminal's own; dark on light reversed.
      {ColourDepth::Mono, {0x2580, 1, 0}, "\x1b[1;1H\x1b[0m\xe2\x96\x80"},
      {ColourDepth::Mono, {'A', 0, 1}, "\x1b[1;1H\x1b[0;7mA"},
      {ColourDepth::Mono, {'A', 0, 0}, "\x1b[1;1H\x1b[0mA"},  // never dark on dark
  };
  for (const auto& c : cases) {
    TerminalCanvas canvas(1, 1, c.depth);
    canvas.At(0, 0) = c.cell;
    EXPECT_EQ(canvas.Flush(), c.expected) << testing::PrintToString(c.expected);
  }
}

TEST(TerminalPicture, WholeCellsAtTheScreensShapeCentred) {
  struct Case {
    int columns, rows, cellWidth, cellHeight;
    bool squarePixels;
    CellRect expected;
  };
  const Case cases[] = {
      {80, 24, 0, 0, false, {8, 0, 64, 24}},  // cells of unknown size, taken as 1:2: bars left and right
      {80, 25, 0, 0, false, {6, 0, 67, 25}},
      {200, 50, 0, 0, false, {33, 0, 133, 50}},
      {40, 40, 0, 0, false, {0, 12, 40, 15}},  // narrow: full width, bars above and below
      {80, 25, 9, 18, false, {6, 0, 67, 25}},
      {80, 24, 6, 13, false, {5, 0, 69, 24}},  // xterm's 6x13 font: taller cells, a wider picture
      {80, 24, 0, 0, true, {1, 0, 77, 24}},    // square pixels: 8:5
      {1, 1, 0, 0, false, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const CellRect r = FitCells(c.columns, c.rows, c.cellWidth, c.cellHeight,
                                DisplayAspect(ScreenMode::Graphics, c.squarePixels));
    EXPECT_EQ(r, c.expected) << c.columns << "x" << c.rows << " cells " << c.cellWidth << "x" << c.cellHeight
                             << " -> col " << r.column << " row " << r.row << " " << r.columns << "x" << r.rows;
  }
}

TEST(TerminalPicture, TextScreenAsCharactersCentredOrCropped) {
  TestFrame frame;
  frame.text[0] = 'M';
  frame.text[1] = 0x1F;  // white on blue
  frame.text[2 * (24 * 80 + 79)] = 0xDB;
  frame.text[2 * (24 * 80 + 79) + 1] = 0x8E;  // yellow, blink bit set
  const struct {
    ColourDepth depth;
    uint32_t white, blue, yellow, black;
  } depths[] = {
      {ColourDepth::TrueColour, 0xFFFFFF, 0x0000AA, 0xFFFF55, 0x000000},
      {ColourDepth::Palette256, 15, 4, 11, 0},  // the terminal's own text colours
      {ColourDepth::Palette16, 15, 4, 11, 0},
      {ColourDepth::Mono, 1, 0, 1, 0},
  };
  for (const auto& d : depths) {
    TerminalCanvas wide(100, 30, d.depth);
    DrawTextScreen(wide, frame.View(ScreenMode::Text));
    EXPECT_EQ(wide.At(10, 2).character, uint32_t{'M'});
    EXPECT_EQ(wide.At(10, 2).foreground, d.white);
    EXPECT_EQ(wide.At(10, 2).background, d.blue);
    EXPECT_EQ(wide.At(89, 26).character, 0x2588u);
    EXPECT_EQ(wide.At(89, 26).foreground, d.yellow);
    EXPECT_EQ(wide.At(89, 26).background, d.black) << "blink is not a bright background";
  }
  TerminalCanvas small(40, 10, ColourDepth::TrueColour);
  DrawTextScreen(small, frame.View(ScreenMode::Text));
  EXPECT_EQ(small.At(0, 0).character, uint32_t{'M'});
}

TEST(TerminalPicture, OverlayOnOneEvenBandOverThePicture) {
  TerminalCanvas canvas(80, 25, ColourDepth::TrueColour);
  canvas.Clear();
  DrawOverlay(canvas, {" a long line of keys ", " short ", " status"});
  for (int row = 22; row < 25; ++row) {
    for (int column = 0; column < 21; ++column)
      EXPECT_EQ(canvas.At(column, row).background, 0x303030u) << "row " << row << " column " << column;
    EXPECT_EQ(canvas.At(21, row).background, 0x000000u) << "row " << row;
  }
  EXPECT_EQ(canvas.At(1, 23).character, uint32_t{'s'});
  EXPECT_EQ(canvas.At(10, 23).character, uint32_t{' '});
}

// --- The picture in symbols ---

// `count` refreshes of the real show from `first` on, run silently up to it.
std::vector<FrameCopy> ShowFrames(int64_t first, size_t count) {
  struct Arrived {};
  struct Catch : MachineObserver {
    std::vector<FrameCopy> copies;
    size_t count = 0;
    void OnRefresh(const Frame& frame) override {
      copies.emplace_back().Take(frame);
      if (copies.size() == count) throw Arrived{};
    }
  } catcher;
  catcher.count = count;
  ShowFolder folder("terminal-frame");
  const auto old = fs::current_path();
  fs::current_path(folder.path);
  SetMachineObserver(&catcher);
  ResetShowState(kNoon);
  RunSilentlyTo(first, false);
  try {
    ShowSequence();
  } catch (const Arrived&) {
  } catch (...) {
  }
  SetMachineObserver(nullptr);
  fs::current_path(old);
  return std::move(catcher.copies);
}

// A refresh of the real show.
FrameCopy ShowFrame(int64_t number) { return std::move(ShowFrames(number, 1).front()); }

// A frame drawn in symbols at a depth, as a terminal then shows it.
ModelTerminal ShownInSymbols(const Frame& frame, ColourDepth depth, SymbolSet symbols, int columns, int rows) {
  TerminalStyle style;
  style.depth = depth;
  style.symbols = symbols;
  TerminalRenderer renderer(style, {columns, rows, 0, 0});
  ModelTerminal terminal(columns, rows);
  terminal.Feed(renderer.Draw(frame, {}));
  return terminal;
}

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb Channels(uint32_t c) { return {double(c >> 16 & 0xFF), double(c >> 8 & 0xFF), double(c & 0xFF)}; }
double Distance(Rgb a, Rgb b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}
double Luma(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

TEST(TerminalSymbols, GraphicsFillTheFourThreeAreaAndThinLinesShow) {
  TestFrame frame;
  // Colour 1 red; the top half of the screen red, the bottom half black, and
  // one white line at the very bottom.
  frame.dac[3] = 63;
  frame.dac[6] = frame.dac[7] = frame.dac[8] = 63;
  std::fill(frame.pixels.begin(), frame.pixels.begin() + kScreenBytes / 2, 1);
  std::fill(frame.pixels.end() - kScreenWidth * 4, frame.pixels.end(), 2);
  for (SymbolSet symbols : {SymbolSet::Blocks, SymbolSet::Sextants}) {
    ModelTerminal shown = ShownInSymbols(frame.View(), ColourDepth::TrueColour, symbols, 80, 24);
    EXPECT_TRUE(shown.faults.empty()) << testing::PrintToString(shown.faults);
    // 80x24 cells hold the picture in columns 8..71.
    const int w = shown.cellWidth, h = shown.cellHeight;
    EXPECT_EQ(shown.Pixel(7 * w + w / 2, h / 2), 0x000000u) << "bar on the left";
    EXPECT_EQ(shown.Pixel(72 * w + w / 2, h / 2), 0x000000u) << "bar on the right";
    EXPECT_EQ(shown.Pixel(8 * w + 1, 1), 0xFF0000u);
    EXPECT_EQ(shown.Pixel(71 * w + w - 2, 11 * h + 2), 0xFF0000u);
    EXPECT_EQ(shown.Pixel(40 * w, 12 * h + h / 2), 0x000000u);
    // The white line, 4 of 200 rows, is a sliver of the last cell row: shrunk, not dropped.
    double brightest = 0;
    for (int y = 23 * h; y < 24 * h; ++y) brightest = std::max(brightest, Luma(Channels(shown.Pixel(40 * w + 1, y))));
    EXPECT_GT(brightest, 100) << "the line at the bottom";
  }
}

TEST(TerminalSymbols, TrueToTheColoursAtEveryDepth) {
  // The tunnel is grey on grey, the torus red on black: any other hue in
  // the terminal is a false colour.
  const FrameCopy tunnel = ShowFrame(3000);
  const FrameCopy torus = [] {
    FrameCopy f = ShowFrame(1644);
    // The rings alone: the caption above them is white.
    std::fill(f.pixels.begin(), f.pixels.begin() + 11 * kScreenWidth, 0);
    return f;
  }();
  ASSERT_EQ(tunnel.number, 3000);
  ASSERT_EQ(torus.number, 1644);
  auto used = [](const FrameCopy& f, auto test) {
    for (int i = 0; i < kScreenBytes; ++i) {
      const uint8_t* c = &f.colours[3 * f.pixels[i]];
      if (!test(c[0], c[1], c[2])) return false;
    }
    return true;
  };
  ASSERT_TRUE(used(tunnel, [](int r, int g, int b) { return r == g && g == b; })) << "the tunnel is all grey";
  ASSERT_TRUE(used(torus, [](int, int g, int b) { return g == 0 && b == 0; })) << "the torus is all red";
  auto mean = [](const FrameCopy& f) {
    Rgb sum;
    for (int i = 0; i < kScreenBytes; ++i) {
      const Rgb c = Channels(uint32_t{f.colours[3 * f.pixels[i]]} << 16 |
                             uint32_t{f.colours[3 * f.pixels[i] + 1]} << 8 | f.colours[3 * f.pixels[i] + 2]);
      sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
    }
    return Rgb{sum.r / kScreenBytes, sum.g / kScreenBytes, sum.b / kScreenBytes};
  };
  const struct {
    ColourDepth depth;
    const char* name;
    double meanDistance;  // of the picture's mean colour (mono: of its mean brightness)
  } depths[] = {
      {ColourDepth::TrueColour, "24-bit", 3},
      {ColourDepth::Palette256, "256", 6},
      {ColourDepth::Palette16, "16", 8},
      {ColourDepth::Mono, "2", 8},
  };
  constexpr int kColumns = 120, kRows = 40;
  for (const auto& d : depths) {
    for (SymbolSet symbols : {SymbolSet::Blocks, SymbolSet::Sextants}) {
      SCOPED_TRACE(std::string(d.name) + (symbols == SymbolSet::Sextants ? " colours, sextants" : " colours, blocks"));
      const CellRect cells = FitCells(kColumns, kRows, 0, 0, {4, 3});
      for (const FrameCopy* frame : {&tunnel, &torus}) {
        const ModelTerminal shown = ShownInSymbols(frame->View(), d.depth, symbols, kColumns, kRows);
        EXPECT_TRUE(shown.faults.empty()) << testing::PrintToString(shown.faults);
        int coloured = 0, otherHue = 0;
        Rgb sum;
        for (int row = cells.row; row < cells.row + cells.rows; ++row) {
          for (int column = cells.column; column < cells.column + cells.columns; ++column) {
            const ModelTerminal::Cell& cell = shown.cells[static_cast<size_t>(row) * kColumns + column];
            const double ink = ModelTerminal::Coverage(cell.character);
            const Rgb fg = Channels(cell.foreground), bg = Channels(cell.background);
            sum = {sum.r + ink * fg.r + (1 - ink) * bg.r, sum.g + ink * fg.g + (1 - ink) * bg.g,
                   sum.b + ink * fg.b + (1 - ink) * bg.b};
            for (const Rgb& c : ink > 0 ? std::vector<Rgb>{fg, bg} : std::vector<Rgb>{bg}) {
              const double high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
              if (frame == &tunnel && high - low > 2) ++coloured;
              if (frame == &torus && std::max(c.g, c.b) > c.r + 2) ++otherHue;
            }
          }
        }
        EXPECT_EQ(coloured, 0) << "coloured cells in the grey tunnel";
        EXPECT_EQ(otherHue, 0) << "green or blue cells in the red torus";
        const double n = static_cast<double>(cells.columns) * cells.rows;
        const Rgb shownMean{sum.r / n, sum.g / n, sum.b / n}, source = mean(*frame);
        const double distance = d.depth == ColourDepth::Mono ? std::abs(Luma(shownMean) - Luma(source))
                                                             : Distance(shownMean, source);
        EXPECT_LT(distance, d.meanDistance)
            << (frame == &tunnel ? "tunnel" : "torus") << ": shown mean " << shownMean.r << "," << shownMean.g << ","
            << shownMean.b << ", source " << source.r << "," << source.g << "," << source.b;
      }
    }
  }
}

// A way of drawing symbols, for the tables below.
struct SymbolWay {
  ColourDepth depth;
  SymbolSet symbols;
  const char* name;
};

// Draws `frames` by one picture that converts only the cells that changed
// and, every `every` refreshes, checks it against a new picture that
// converts every cell.
void ExpectChangesGiveTheWholePicture(const std::vector<FrameCopy>& frames, const SymbolWay& way, int columns, int rows,
                                      size_t every) {
  SCOPED_TRACE(way.name);
  const CellRect cells = FitCells(columns, rows, 0, 0, {4, 3});
  SymbolPicture changes(way.depth, way.symbols);
  TerminalCanvas changed(columns, rows, way.depth);
  std::vector<uint32_t> pixels(kScreenBytes);
  for (size_t n = 0; n < frames.size(); ++n) {
    for (int i = 0; i < kScreenBytes; ++i) {
      const uint8_t* c = &frames[n].colours[3 * frames[n].pixels[i]];
      pixels[i] = 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
    }
    changes.Draw(pixels.data(), kScreenWidth, kScreenHeight, changed, cells);
    if (n % every != every - 1) continue;
    SymbolPicture whole(way.depth, way.symbols);
    TerminalCanvas fresh(columns, rows, way.depth);
    whole.Draw(pixels.data(), kScreenWidth, kScreenHeight, fresh, cells);
    int differ = 0;
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column) differ += !(changed.At(column, row) == fresh.At(column, row));
    EXPECT_EQ(differ, 0) << "cells unlike the whole picture's at refresh " << frames[n].number;
  }
}

TEST(TerminalSymbols, OnlyWhatChangedConvertedGivesTheCellsOfTheWholePicture) {
  // Refreshes of the tunnel, the fire, then the tunnel again (its looks
  // met before), drawn by one picture that converts only the cells that
  // changed, against a new picture for each that converts every cell.
  // Where a cell's symbol depends on its own pixels (24-bit, and 256 and
  // 16 colours, where a cell keeps its error to itself) or on its place in
  // an ordered pattern (2 colours) the two must agree cell for cell.
  std::vector<FrameCopy> frames = ShowFrames(3000, 4);
  for (FrameCopy& f : ShowFrames(2000, 3)) frames.push_back(std::move(f));
  for (FrameCopy& f : ShowFrames(3001, 2)) frames.push_back(std::move(f));
  const SymbolWay ways[] = {
      {ColourDepth::TrueColour, SymbolSet::Blocks, "24-bit, blocks"},
      {ColourDepth::TrueColour, SymbolSet::Sextants, "24-bit, sextants"},
      {ColourDepth::Palette256, SymbolSet::Blocks, "256 colours, blocks"},
      {ColourDepth::Palette256, SymbolSet::Sextants, "256 colours, sextants"},
      {ColourDepth::Palette16, SymbolSet::Blocks, "16 colours, blocks"},
      {ColourDepth::Palette16, SymbolSet::Sextants, "16 colours, sextants"},
      {ColourDepth::Mono, SymbolSet::Blocks, "2 colours"},
  };
  for (const SymbolWay& way : ways) ExpectChangesGiveTheWholePicture(frames, way, 120, 40, 1);
}

TEST(TerminalSymbols, LooksKeptOverManyRefreshesStillGiveTheCellsOfTheWholePicture) {
  // Over two seconds of the tunnel at 200x60 the looks met fill the newer
  // ones kept, which become the older, more than once: a look found among
  // either must still give the cell that converting it gives. The whole
  // picture is converted every tenth refresh: its conversion is the slow part.
  const std::vector<FrameCopy> frames = ShowFrames(3000, 130);
  const SymbolWay ways[] = {
      {ColourDepth::TrueColour, SymbolSet::Sextants, "24-bit, sextants"},
      {ColourDepth::Palette256, SymbolSet::Blocks, "256 colours, blocks"},
  };
  for (const SymbolWay& way : ways) ExpectChangesGiveTheWholePicture(frames, way, 200, 60, 10);
}

TEST(TerminalSymbols, EndCreditsTextStaysApartFromItsBackgroundInFewerColours) {
  // Well into the scroll: lines of blue-grey credits (colours 8..15) over a
  // blue-to-violet ramp (0..7), at 160x50 cells, where a letter's stroke is
  // under a cell wide.
  const FrameCopy frame = ShowFrame(5800);
  ASSERT_EQ(frame.number, 5800);
  constexpr int kColumns = 160, kRows = 50;
  const CellRect picture = FitCells(kColumns, kRows, 0, 0, {4, 3});
  // How much of a cell's part of the screen is text.
  auto textShare = [&](int column, int row) {
    const int x = column - picture.column, y = row - picture.row;
    if (x < 0 || x >= picture.columns || y < 0 || y >= picture.rows) return -1.0;
    int text = 0, all = 0;
    for (int sy = y * kScreenHeight / picture.rows; sy < (y + 1) * kScreenHeight / picture.rows; ++sy)
      for (int sx = x * kScreenWidth / picture.columns; sx < (x + 1) * kScreenWidth / picture.columns; ++sx, ++all)
        text += frame.pixels[sy * kScreenWidth + sx] >= 8 && frame.pixels[sy * kScreenWidth + sx] <= 15;
    return static_cast<double>(text) / all;
  };
  // A cell's colour as the eye averages it.
  auto look = [](const ModelTerminal::Cell& cell) {
    const double ink = ModelTerminal::Coverage(cell.character);
    const Rgb fg = Channels(cell.foreground), bg = Channels(cell.background);
    return Rgb{ink * fg.r + (1 - ink) * bg.r, ink * fg.g + (1 - ink) * bg.g, ink * fg.b + (1 - ink) * bg.b};
  };
  const ModelTerminal truth = ShownInSymbols(frame.View(), ColourDepth::TrueColour, SymbolSet::Blocks, kColumns, kRows);
  for (ColourDepth depth : {ColourDepth::Palette256, ColourDepth::Palette16}) {
    SCOPED_TRACE(depth == ColourDepth::Palette16 ? "16 colours" : "256 colours");
    const ModelTerminal shown = ShownInSymbols(frame.View(), depth, SymbolSet::Blocks, kColumns, kRows);
    int textCells = 0, lost = 0;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        if (textShare(c, r) < 0.25) continue;
        // The closest cell of pure background in the row, either side.
        int background = -1;
        for (int d = 1; d <= 6 && background < 0; ++d)
          for (int b : {c - d, c + d})
            if (background < 0 && b >= 0 && b < kColumns && textShare(b, r) == 0) background = b;
        if (background < 0) continue;
        const size_t at = static_cast<size_t>(r) * kColumns;
        if (Distance(look(truth.cells[at + c]), look(truth.cells[at + background])) < 12) continue;
        ++textCells;
        if (Distance(look(shown.cells[at + c]), look(shown.cells[at + background])) < 1) ++lost;
      }
    }
    EXPECT_GT(textCells, 300) << "a frame with credits on it";
    // Most of the text lies closer to its background than the palette's
    // steps: nearest colours alone lose three in five of these cells (at
    // 256) and one in two (at 16). Dithered, the text shows as a pattern of
    // its own; where the palette cannot reach it (a fifth, at 16) no true
    // colour can.
    EXPECT_LT(lost, textCells * (depth == ColourDepth::Palette16 ? 25 : 15) / 100)
        << "of " << textCells << " text cells";
  }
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
      {{"TERM=vt220"}, "", ColourDepth::Mono},
      {{"TERM=xterm-mono"}, "", ColourDepth::Mono},
      {{"TERM=wy50-m"}, "", ColourDepth::Mono},
      {{"TERM=xterm-256color", "COLORTERM=truecolor", "NO_COLOR=1"}, "", ColourDepth::Mono},
      {{"COLORTERM=truecolor"}, "256", ColourDepth::Palette256},
      {{"TERM=linux"}, "24bit", ColourDepth::TrueColour},
      {{"TERM=xterm-kitty"}, "16", ColourDepth::Palette16},
      {{"TERM=xterm-kitty", "NO_COLOR=1"}, "24bit", ColourDepth::TrueColour},
      {{"TERM=xterm-kitty"}, "2", ColourDepth::Mono},
  };
  const char* const kNames[] = {"COLORTERM",       "TERM",       "TERM_PROGRAM", "VTE_VERSION",
                                "KONSOLE_VERSION", "WT_SESSION", "NO_COLOR"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : kNames)
    saved[name] = std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt;
  for (const auto& c : cases) {
    for (const char* name : kNames) ::unsetenv(name);
    for (const std::string& e : c.environment)
      ::setenv(e.substr(0, e.find('=')).c_str(), e.substr(e.find('=') + 1).c_str(), 1);
    EXPECT_EQ(TerminalColourDepth(c.asked), c.depth) << testing::PrintToString(c.environment) << " asked " << c.asked;
  }
  for (const auto& [name, value] : saved) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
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
    Tmux({"new-session", "-d", "-s", "show", "-x", "100", "-y", "30", "env PS1='shell> ' bash --norc --noprofile -i"});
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
  Start("cd '" + dir +
        "' && stty -g > before && COLORTERM=truecolor '" TARNWICK_BINARY
        "' --display=terminal; echo $? > status; stty -g > after");
  // Block symbols (U+2580..U+25BF) in 24-bit colour once the picture is up.
  WaitForPane("\xe2\x96", true);
  WaitForPane(";2;", true);
  const std::string playing = Pane(true);
  EXPECT_NE(playing.find("\x1b["), std::string::npos);
  EXPECT_NE(playing.find(";2;"), std::string::npos) << "24-bit colour";
  EXPECT_NE(playing.find("\xe2\x96"), std::string::npos) << "block symbols";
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
    ASSERT_TRUE(WaitForPane("\xe2\x96", true)) << Pane(false);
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
    EXPECT_TRUE(WaitForPane("\xe2\x96", true)) << Pane(false);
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
    Start("cd '" + folder.path.string() +
          "' && PATH=\"$PWD/bin:$PATH\" '" TARNWICK_BINARY "' --display=terminal --record=show.mkv; echo $? > status");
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

TEST_F(InTmux, SymbolsAndNoStrayEscapeTextWithOrWithoutPassthrough) {
  // tmux answers for itself (no sixel in Debian's) and takes a kitty query
  // for a title; asked nothing it cannot pass, it shows symbols alone. Its
  // passthrough would put pixels where the terminal's own cursor happens
  // to be, so it is left alone even where it is allowed.
  ShowFolder folder("terminal-tmux");
  const struct {
    const char* term;
    const char* passthrough;
  } cases[] = {{"tmux-256color", "off"}, {"xterm-kitty", "off"}, {"tmux-256color", "on"}, {"xterm-kitty", "on"}};
  for (const auto& [term, passthrough] : cases) {
    SCOPED_TRACE(std::string(term) + ", passthrough " + passthrough);
    Start(std::string("tmux set -g allow-passthrough ") + passthrough + " && cd '" + folder.path.string() +
          "' && TERM=" + term +
          " KITTY_WINDOW_ID=1 '" TARNWICK_BINARY "' --display=terminal --from=message; echo $? > status");
    ASSERT_TRUE(WaitForPane("\xe2\x96", true)) << Pane(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string pane = Pane(false);
    for (const char* stray : {"Gi=", "_G", "q\"", "#0;2;", "[?", ";OK", "63;", "\x1b"})
      EXPECT_EQ(pane.find(stray), std::string::npos) << stray << " in\n" << pane;
    EXPECT_EQ(Tmux({"display-message", "-p", "-t", "show", "#{pane_title}"}).find("Gi="), std::string::npos)
        << "a kitty query taken for the title";
    Tmux({"send-keys", "-t", "show", "Escape"});
    ASSERT_TRUE(WaitFor(folder.path / "status", std::chrono::seconds(10))) << Pane(false);
    EXPECT_EQ(ReadWholeFile(folder.path / "status"), "0\n");
    EXPECT_EQ(Flags(), "0 1\n");
    fs::remove(folder.path / "status");
    Tmux({"kill-server"});
  }
}

TEST_F(InTmux, FarewellIsLeftInTheTerminal) {
  ShowFolder folder("terminal-end");
  Start("cd '" + folder.path.string() +
        "' && '" TARNWICK_BINARY "' --display=terminal --fast --from=farewell; echo $? > status");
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
  Start("cd '" + dir +
        "' && '" TARNWICK_BINARY "' --display=terminal --start-time=12:00:00.00 --trace=live.jsonl; echo $? > status");
  // Within the opening picture, once it shows.
  WaitForPane("\xe2\x96");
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
  ExpectEveryControlServed(
      ReadViewerTrace(ReadWholeFile(folder.path / "live.jsonl"), ReadWholeFile(folder.path / "unbroken.jsonl")));
}

}  // namespace
