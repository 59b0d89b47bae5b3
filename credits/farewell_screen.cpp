// The show's last screen, in the text mode: the mode switch brings back the
// standard text colours, so the banner reads although the DAC was left black.
#include "credits/farewell_screen.h"

#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/program_exit.h"

namespace {
constexpr int kBlue = 1;
constexpr int kLightBlue = 9;
constexpr int kBrightWhite = 15;
}  // namespace

const std::vector<FarewellLine>& FarewellLines() {
  // The banner leans right: each row starts a column further left, down to
  // the fourth; the feet stand under the row above. The rings down the right
  // edge are the X's shine.
  static const std::vector<FarewellLine> lines = {
      {kLightBlue, "             . . .. ..o..oo.oooooOooOOoOOOOOOOOOOOOOOOOOOOOOOOOO"},
      {kBrightWhite, "              ___()___   ____    ____  __   __   _____ __    __"},
      {kBrightWhite, "             /   \\/  /  / __ \\  / __ \\ \\ \\ / /  / ___/ \\ \\  / /."},
      {kBrightWhite, "            / /\\__/ /  / / / / / /_/ /  \\ \\/ / / __/    \\ \\/ /  o"},
      {kBrightWhite, "           / /    / / / /o/ / / _  _/    \\ ./ / /___    / /\\ \\  O"},
      {kBrightWhite, "           \\_/    /_/ \\____/  /_/ \\_\\     \\/  /_____/  /_/  \\_\\."},
      {kBrightWhite, ""},
      {kLightBlue, "             OOOOOOOOOOOOOOOOOOOOOOOOOoOOooOooooo.o.brindlecrow."},
      {kBrightWhite, "If you want to contact Brindlecrow, also known as Tavo for any reason, mail to"},
      {kBlue, "brindlecrow@morvex.example"},
  };
  return lines;
}

void ShowFarewellScreen() {
  SetScreenMode(ScreenMode::Text);
  ClearScreen();
  for (const FarewellLine& line : FarewellLines()) {
    SetTextColour(line.colour);
    PrintText(line.text, true);
  }
  WaitSeconds(10.0f);
  EndProgram(0);
}
