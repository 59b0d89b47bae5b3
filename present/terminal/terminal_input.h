// Bytes typed on a terminal as the PC's key presses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Ctrl+C and Esc end the program instead of reaching it (stop status 130
// and 0; -1 when neither was typed); Ctrl+Z stops it, as a shell's job.
// The bytes after any of them are not keys for the show.
struct TerminalInput {
  std::vector<std::string> keys;
  int stopStatus = -1;
  bool suspend = false;
};
TerminalInput ParseTerminalInput(std::string_view bytes);
