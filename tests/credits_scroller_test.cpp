#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "credits/credits_scroller.h"
#include "credits/glyph_table.h"
#include "fonts/font_8x8.h"
#include "machine/bios/screen_services.h"
#include "machine/vga/dac_ports.h"
#include "palette/fades.h"
#include "palette/palette_table.h"
#include "test_machine.h"

namespace fs = std::filesystem;

namespace {
// Colours 0..7 in a pattern that differs from pixel to pixel, so a glyph
// pasted one pixel off, or left behind, shows.
uint8_t BackgroundColour(int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5 + (x * y) % 7) % 8); }

std::vector<uint8_t> Background() {
  std::vector<uint8_t> b(kScreenBytes);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) b[y * kScreenWidth + x] = BackgroundColour(x, y);
  return b;
}

// The pixels a line covers, from the font itself: character i (from 1) at
// x + 8i, y.
void MarkLine(std::vector<bool>& mask, int x, int y, const std::string& text) {
  for (size_t i = 1; i <= text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i - 1]);
    for (int by = 0; by < 8; ++by)
      for (int bx = 0; bx < 8; ++bx)
        if (Font8x8[c][by] & (0x80 >> bx)) mask[(y + by) * kScreenWidth + x + 8 * static_cast<int>(i) + bx] = true;
  }
}

// The end credits' starting point, in a folder of its own with the end
// background as its only data file.
class CreditsScroller : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("tarnwick-credits-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "dat");
    fs::current_path(dir_);
    background_ = Background();
    const uint8_t header[7] = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};  // segment A000, offset 0, 64,000 bytes
    std::ofstream f("dat/endback.bsv", std::ios::binary);
    f.write(reinterpret_cast<const char*>(header), 7);
    f.write(reinterpret_cast<const char*>(background_.data()), kScreenBytes);
    f.close();

    ResetShowState(kNoon);
    SetScreenMode(ScreenMode::Graphics);
    for (int16_t i = 0; i < 256; ++i) SetDacColour(i, 63, 63, 63);
    CreateGlyphTable();
    PrepareEndCredits();
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void PaintBackground() const { std::memcpy(VideoMemory, background_.data(), kScreenBytes); }
  bool ScreenIsBackground() const { return std::memcmp(VideoMemory, background_.data(), kScreenBytes) == 0; }

  fs::path old_, dir_;
  std::vector<uint8_t> background_;
};
}  // namespace

TEST_F(CreditsScroller, TextTakesEightPlusTheBackgroundAndErasesToItExactly) {
  // Every printable code once, in lines short enough for the screen.
  std::vector<std::string> lines;
  for (int c = 33; c <= 126; c += 38) {
    std::string line;
    for (int k = c; k < std::min(c + 38, 127); ++k) line += static_cast<char>(k);
    lines.push_back(line);
  }
  PaintBackground();
  std::vector<bool> mask(kScreenBytes);
  for (size_t r = 0; r < lines.size(); ++r) {
    DrawTextLine(1, static_cast<int16_t>(10 + 8 * r + 3), lines[r]);
    MarkLine(mask, 1, 10 + 8 * static_cast<int>(r) + 3, lines[r]);
  }
  for (int i = 0; i < kScreenBytes; ++i)
    ASSERT_EQ(VideoMemory[i], mask[i] ? background_[i] + 8 : background_[i]) << "pixel " << i % 320 << "," << i / 320;
  for (size_t r = 0; r < lines.size(); ++r) EraseTextLine(1, static_cast<int16_t>(10 + 8 * r + 3), lines[r]);
  EXPECT_TRUE(ScreenIsBackground());
}

TEST_F(CreditsScroller, BlankLinesDrawNothing) {
  PaintBackground();
  for (const char* text : {"", " ", "      "}) {
    DrawTextLine(1, 10, text);
    EXPECT_TRUE(ScreenIsBackground()) << '"' << text << '"';
  }
}

TEST_F(CreditsScroller, PixelWithBit3SurvivesTheDrawAndLosesItInTheErase) {
  ClearScreen();
  const int x = 9, y = 10;  // the first character's cell of a line at (1, 10)
  int setX = -1, setY = -1;
  for (int by = 0; by < 8 && setX < 0; ++by)
    for (int bx = 0; bx < 8 && setX < 0; ++bx)
      if (Font8x8['M'][by] & (0x80 >> bx)) setX = x + bx, setY = y + by;
  ASSERT_GE(setX, 0);
  SetPixel(setX, setY, 13);
  DrawTextLine(1, 10, "M");
  EXPECT_EQ(GetPixel(setX, setY), 13);
  EraseTextLine(1, 10, "M");
  EXPECT_EQ(GetPixel(setX, setY), 5);
}

TEST(CreditsScrollSchedule, RunsOneHundredSeventyTwoFramesStandingAtEachOfNineteenLineChanges) {
  int frames = 0, standing = 0, highestLine = 0;
  int previousTop = 0;  // where line 0 would stand, in pixels
  int firstTop = 0, lastTop = 0;
  for (CreditsScrollStep s; !CreditsScrollDone(s); s = NextCreditsScrollStep(s)) {
    const int top = -8 * s.firstLine + s.pixelOffset + 10;
    if (frames == 0) firstTop = top;
    else if (top == previousTop) ++standing;
    else EXPECT_EQ(top, previousTop - 1) << "frame " << frames;
    EXPECT_GE(s.pixelOffset, 0);
    EXPECT_LE(s.pixelOffset, 8);
    highestLine = std::max(highestLine, s.firstLine + 20);
    previousTop = lastTop = top;
    ++frames;
  }
  EXPECT_EQ(frames, 172);
  EXPECT_EQ(standing, 19);
  EXPECT_EQ(firstTop - lastTop, 152);
  EXPECT_EQ(highestLine, 39);
}

// Watches the whole scroller as the display shows it.
TEST_F(CreditsScroller, ShowsTheCreditsOverTheBackgroundBetweenTheTwoFades) {
  std::vector<std::vector<uint8_t>> dacs;    // per refresh
  std::vector<bool> textShown;               // per refresh
  std::vector<std::vector<bool>> positions;  // each distinct text picture, in order
  std::vector<int> refreshesAt;              // how many refreshes each stood
  bool textOutsideBackgroundPlusEight = false;
  RecordingObserver seen;
  seen.onFrame = [&](const Frame& f) {
    dacs.emplace_back(f.dac, f.dac + 768);
    std::vector<bool> mask(kScreenBytes);
    bool any = false;
    for (int i = 0; i < kScreenBytes; ++i) {
      if (f.pixels[i] == background_[i]) continue;
      if (f.pixels[i] != background_[i] + 8) textOutsideBackgroundPlusEight = true;
      mask[i] = any = true;
    }
    textShown.push_back(any);
    if (!any) return;
    if (positions.empty() || positions.back() != mask) {
      positions.push_back(std::move(mask));
      refreshesAt.push_back(0);
    }
    ++refreshesAt.back();
  };
  ASSERT_EQ(ExitStatusOf(RunCreditsScroller), -1);
  std::vector<uint8_t> endPalette;
  for (const PaletteEntry& e : PaletteTable)
    endPalette.insert(endPalette.end(), {uint8_t(e.r), uint8_t(e.g), uint8_t(e.b)});

  // The fade from white: one level per refresh, 63 down to 0.
  ASSERT_GE(dacs.size(), 64u);
  for (int k = 0; k < 64; ++k) {
    const int16_t level = static_cast<int16_t>(63 - k);
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(dacs[k][3 * i], std::max(PaletteTable[i].r, level)) << "refresh " << k << " entry " << i;
      ASSERT_EQ(dacs[k][3 * i + 1], std::max(PaletteTable[i].g, level)) << "refresh " << k << " entry " << i;
      ASSERT_EQ(dacs[k][3 * i + 2], std::max(PaletteTable[i].b, level)) << "refresh " << k << " entry " << i;
    }
  }

  EXPECT_FALSE(textOutsideBackgroundPlusEight);
  for (size_t k = 0; k < dacs.size(); ++k)
    if (textShown[k]) {
      ASSERT_EQ(dacs[k], endPalette) << "text while fading, refresh " << k;
    }

  // The schedule as the viewer meets it: line 0 at offset 0, then lines
  // 1..19 at offsets 8 down to 0. Where a frame shows what the one before
  // showed, the two run together into one longer picture.
  std::vector<std::vector<bool>> expected;
  std::vector<int> framesIn;
  auto addFrame = [&](int firstLine, int offset) {
    std::vector<bool> mask(kScreenBytes);
    for (int r = 0; r < 21; ++r) MarkLine(mask, 1, 8 * r + offset + 10, CreditLines[firstLine + r]);
    if (!expected.empty() && expected.back() == mask) {
      ++framesIn.back();
      return;
    }
    expected.push_back(std::move(mask));
    framesIn.push_back(1);
  };
  addFrame(0, 0);
  for (int line = 1; line <= 19; ++line)
    for (int offset = 8; offset >= 0; --offset) addFrame(line, offset);
  int standing = 0;
  for (int n : framesIn) standing += n - 1;
  ASSERT_EQ(standing + static_cast<int>(expected.size()), 172);

  ASSERT_EQ(positions.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) ASSERT_TRUE(positions[k] == expected[k]) << "picture " << k;
  // One frame's wait is 2 or 3 ticks (at most 12 refreshes), two frames' at
  // least 4 ticks (15 refreshes). The first frame starts mid-tick.
  for (size_t k = 1; k < expected.size(); ++k)
    EXPECT_EQ(refreshesAt[k] > 13, framesIn[k] == 2) << "picture " << k << " stood " << refreshesAt[k] << " refreshes";
  EXPECT_EQ(std::count(framesIn.begin() + 1, framesIn.end(), 2), 5)
      << "standing frames that show no line coming or going";

  std::vector<bool> firstSeen(kScreenBytes);
  for (int line = 10; line <= 20; ++line) MarkLine(firstSeen, 1, 8 * line + 10, CreditLines[line]);
  EXPECT_TRUE(positions.front() == firstSeen) << "lines 10..20 in rows 10..20, the first at y = 90";
  std::vector<bool> lastSeen(kScreenBytes);
  for (int line = 20; line <= 26; ++line) MarkLine(lastSeen, 1, 8 * (line - 20) + 18, CreditLines[line]);
  EXPECT_TRUE(positions.back() == lastSeen) << "lines 20..26 at y = 18..66";

  // The fade out: 64 levels from the end palette down to black, no text.
  const size_t lastText = std::find(textShown.rbegin(), textShown.rend(), true).base() - textShown.begin() - 1;
  int levels = 1;
  for (size_t k = lastText + 1; k < dacs.size(); ++k) {
    ASSERT_FALSE(textShown[k]);
    levels += dacs[k] != dacs[k - 1];
  }
  EXPECT_EQ(levels, 64);
  EXPECT_TRUE(ScreenIsBackground());
  for (int i = 0; i < 768; ++i) ASSERT_EQ(DacRegisters[i], 0) << "component " << i;
  EXPECT_EQ(PaletteTable[15].r, 38);
  EXPECT_EQ(PaletteTable[200].g, 63);
}

TEST_F(CreditsScroller, CreditLinesHoldTheTextsAndFitTheScreen) {
  RunCreditsScroller();
  EXPECT_EQ(CreditLines[10], "You have been watching:");
  EXPECT_EQ(CreditLines[21], "M . O . R . V . E . X");
  EXPECT_EQ(CreditLines[20], std::string(22, '='));
  EXPECT_EQ(CreditLines[22], CreditLines[20]);
  for (int i : {0, 9, 11, 19, 27, 40}) EXPECT_EQ(CreditLines[i], " ") << "line " << i;
  EXPECT_LE(CreditLines[26].size(), 38u);
  for (const std::string& line : CreditLines)
    for (char c : line) EXPECT_TRUE(c >= 32 && c <= 126) << line;
}
