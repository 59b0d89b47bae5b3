// Bytes typed on a terminal as the PC's key presses, and the terminal's
// answers to our questions (terminal_detect.h) picked out from among them.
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
  // Whole answers, from their Esc on: device attributes, window reports, and
  // strings (APC, DCS, OSC). An answer late for its question must not be
  // taken for Esc and keys.
  std::vector<std::string> replies;
};
TerminalInput ParseTerminalInput(std::string_view bytes);
