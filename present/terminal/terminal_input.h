// Bytes typed on a terminal as the PC's key presses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Ctrl+C and Esc end the program instead of reaching it (stop status 130
// and 0; -1 when neither was typed).
struct TerminalInput {
  std::vector<std::string> keys;
  int stopStatus = -1;
};
TerminalInput ParseTerminalInput(std::string_view bytes);
