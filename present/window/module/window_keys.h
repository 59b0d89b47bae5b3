// The window's keys as the PC's: what a host key press puts into the
// emulated keyboard buffer.
#pragma once

#include <cstdint>
#include <string>

// For keys that produce no text of their own (those arrive as text input):
// Enter, Backspace, Tab, Ctrl+letter, and the keys the BIOS reports as NUL +
// scan code. "" for keys the PC keyboard did not have.
std::string PcKeyFor(int32_t sdlKeycode, uint16_t sdlModifiers);

// Typed text as key presses: one per ASCII character; others have no code.
std::string PcKeysForText(const char* utf8);
