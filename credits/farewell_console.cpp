#include "credits/farewell_console.h"

#include "credits/farewell_screen.h"

namespace {
// The adapter numbers its colours blue, green, red (bits 0, 1, 2); ANSI
// numbers them red, green, blue. Bit 3 is the bright half of both.
int AnsiColour(int textColour) {
  static constexpr int kAnsiOfAdapter[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int base = kAnsiOfAdapter[textColour & 7];
  return (textColour & 8) ? 90 + base : 30 + base;
}
}  // namespace

std::string FarewellConsoleText(bool ansiColours) {
  std::string out;
  for (const FarewellLine& line : FarewellLines()) {
    if (ansiColours && !line.text.empty()) {
      out += "\x1b[" + std::to_string(AnsiColour(line.colour)) + "m" + line.text + "\x1b[0m";
    } else {
      out += line.text;
    }
    out += '\n';
  }
  return out;
}
