/*
 * Checks the farewell in both its forms: the text screen shown at the end of the show and the same
 * ten rows as console text. The screen tests start from a black graphics screen, run
 * ShowFarewellScreen inside ExitStatusOf, and then read the text memory, cursor and DAC it left.
 * FarewellLines is the common source, with screen row n at index n - 1. The art is also checked on
 * its own for shape and permitted characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "credits/farewell_console.h"
#include "credits/farewell_screen.h"
#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/vga/dac_ports.h"
#include "palette/fades.h"
#include "test_machine.h"

namespace {
// The show's last moments: graphics mode, every colour faded to black.
class Farewell : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShowState(kNoon);
    SetScreenMode(ScreenMode::Graphics);
    // Black everywhere means that any brightness found later must have been put back by the
    // farewell itself.
    for (int16_t i = 0; i < 256; ++i) SetDacColour(i, 0, 0, 0);
  }
  static std::string RowText(int row) {  // row from 1, trailing blanks dropped
    std::string s;
    // A cell is two bytes, the character and then its attribute. With 80 columns, row 1 starts at
    // byte 0 and row 2 at byte 160.
    for (int c = 0; c < kTextColumns; ++c) s += static_cast<char>(TextScreen[2 * ((row - 1) * kTextColumns + c)]);
    // On a blank row the search returns npos, and npos + 1 wraps to 0, so the result is an empty
    // string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // Row and column both count from 1, and the final + 1 picks the attribute byte: row 10, column 1
  // is byte 1441.
  static uint8_t Attribute(int row, int column) { return TextScreen[2 * ((row - 1) * kTextColumns + column - 1) + 1]; }
};

const char* const kShadingTop = "             . . .. ..o..oo.oooooOooOOoOOOOOOOOOOOOOOOOOOOOOOOOO";
const char* const kShadingBottom = "             OOOOOOOOOOOOOOOOOOOOOOOOOoOOooOooooo.o.brindlecrow.";
const char* const kContact = "If you want to contact Brindlecrow, also known as Tavo for any reason, mail to";
}  // namespace

TEST_F(Farewell, PrintsTheTenRowsInTheirColoursAndEndsWithStatusZeroAfterTenSeconds) {
  RecordingObserver seen;
  std::string firstText;
  bool textChanged = false;
  seen.onFrame = [&](const Frame& f) {
    ASSERT_EQ(f.mode, ScreenMode::Text);
    const std::string now(reinterpret_cast<const char*>(f.text), kTextScreenBytes);
    // An empty string marks that no frame has been seen yet. Later frames must match the first, so
    // the text has to be complete before the first refresh.
    if (firstText.empty()) firstText = now;
    else if (now != firstText) textChanged = true;
  };
  ASSERT_EQ(ExitStatusOf(ShowFarewellScreen), 0);
  EXPECT_GE(MachineSeconds(), 10.0);
  EXPECT_LT(MachineSeconds(), 10.2);
  EXPECT_FALSE(textChanged);
  // Ten seconds at about 70 refreshes per second give some 700 frames; the bound leaves a little
  // room.
  EXPECT_GT(seen.frames, 690);

  ASSERT_EQ(CurrentScreenMode, ScreenMode::Text);
  const struct {
    int row;
    int colour;
    std::string text;
  } rows[] = {
      {1, 9, kShadingTop},
      {7, 15, ""},
      {8, 9, kShadingBottom},
      {9, 15, kContact},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(RowText(r.row), r.text) << "row " << r.row;
    for (int c = 1; c <= static_cast<int>(r.text.size()); ++c)
      ASSERT_EQ(Attribute(r.row, c), r.colour) << "row " << r.row;
  }
  for (int row = 2; row <= 6; ++row) {
    EXPECT_EQ(RowText(row), FarewellLines()[row - 1].text);
    // A blank shows no foreground colour, so only cells with a visible character have to carry 15.
    for (int c = 1; c <= 80; ++c)
      if (TextScreen[2 * ((row - 1) * 80 + c - 1)] != ' ') {
        ASSERT_EQ(Attribute(row, c), 15) << "row " << row;
      }
  }
  const std::string mail = RowText(10);
  EXPECT_NE(mail.find('@'), std::string::npos);
  EXPECT_LT(mail.size(), 80u);
  EXPECT_EQ(Attribute(10, 1), 1);
  for (int row = 11; row <= 25; ++row) EXPECT_EQ(RowText(row), "") << "row " << row;
  // Ten rows were printed, each with its line end, so the cursor rests at the start of the next
  // one.
  EXPECT_EQ(CursorRow, 11);
  EXPECT_EQ(CursorColumn, 1);
}

TEST_F(Farewell, TextColoursAreBackAlthoughTheGraphicsColoursWereBlack) {
  ExitStatusOf(ShowFarewellScreen);
  // These are the colours the rows use: 1 for the mail row, 9 for the shading and 15 for the rest.
  for (int colour : {1, 9, 15}) {
    const int brightness = DacRegisters[3 * colour] + DacRegisters[3 * colour + 1] + DacRegisters[3 * colour + 2];
    EXPECT_GT(brightness, 0) << "colour " << colour;
  }
}

TEST(FarewellArt, RowsLeanRightWithinTheirColumns) {
  // `length` includes the leading blanks, so the first art row fills 63 - 14 = 49 columns. The
  // blanks shrink from 14 to 11 on the way down, which gives the lean.
  const struct {
    int leading;
    size_t length;
  } expected[] = {{14, 63}, {13, 64}, {12, 65}, {11, 65}, {11, 64}};
  const std::string allowed = " _/\\()oO.";
  for (int k = 0; k < 5; ++k) {
    // The art begins at index 1, so k = 0 is screen row 2, as the messages say.
    const std::string& line = FarewellLines()[1 + k].text;
    EXPECT_EQ(line.find_first_not_of(' '), static_cast<size_t>(expected[k].leading)) << "art row " << k + 2;
    EXPECT_EQ(line.size(), expected[k].length) << "art row " << k + 2;
    EXPECT_NE(line.back(), ' ') << "art row " << k + 2;
    EXPECT_EQ(line.find_first_not_of(allowed), std::string::npos) << "art row " << k + 2;
  }
  const std::string& tops = FarewellLines()[1].text;
  EXPECT_EQ(tops.find_first_not_of(" _()"), std::string::npos) << "row 2 holds only top edges";
  EXPECT_EQ(std::count(tops.begin(), tops.end(), '('), 1);
  EXPECT_EQ(std::count(tops.begin(), tops.end(), ')'), 1);
  EXPECT_LT(tops.find('('), tops.find(')'));
}

TEST(FarewellConsole, PlainTextIsTheTenRows) {
  std::string expected;
  for (const FarewellLine& line : FarewellLines()) expected += line.text + "\n";
  ASSERT_EQ(FarewellLines().size(), 10u);
  EXPECT_EQ(FarewellConsoleText(false), expected);
  EXPECT_EQ(FarewellConsoleText(false).find('\x1b'), std::string::npos);
}

TEST(FarewellConsole, ColouredTextMapsTheAdapterColoursToAnsiAndResetsEachLine) {
  const std::string text = FarewellConsoleText(true);
  std::vector<std::string> lines;
  // Only text closed by a newline is collected, so the count of ten also shows that the last row
  // ends with one.
  for (size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(text.substr(at, next - at));
  ASSERT_EQ(lines.size(), 10u);
  // The adapter's blue is 1 while ANSI's is 4, and the adapter's bright bit, 8, moves a colour
  // from the 30s to the 90s. So 1 becomes 34, 9 becomes 94 and 15 becomes 97.
  const struct {
    int row;
    const char* sgr;
  } cases[] = {{1, "\x1b[94m"}, {2, "\x1b[97m"}, {8, "\x1b[94m"}, {9, "\x1b[97m"}, {10, "\x1b[34m"}};
  for (const auto& c : cases) {
    const std::string& line = lines[c.row - 1];
    EXPECT_EQ(line, c.sgr + FarewellLines()[c.row - 1].text + "\x1b[0m") << "row " << c.row;
  }
  // The argument is a set of characters, not a sequence: row 7 may hold a reset or nothing, but a
  // code such as 97 would fail by its 9.
  EXPECT_EQ(lines[6].find_first_not_of("\x1b[0m"), std::string::npos) << "the empty row carries no text";
}
