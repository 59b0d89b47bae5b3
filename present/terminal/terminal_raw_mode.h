// The terminal in raw mode on the other screen while the show plays, and
// put back as it was found on every way out: a normal end, exit(), a crash.
#pragma once

#include <string>

// Keys reach the program unechoed, one by one, without waiting; Ctrl+C is a
// byte like any other. The other screen is up, without cursor or wrap.
bool EnterRawMode(std::string* error);
// Safe to call more than once, and from a signal handler.
void RestoreTerminal();
// Whether the terminal changed its size since the last call.
bool TerminalResized();
// The terminal's size in cells (80x24 when it does not say).
void TerminalSize(int* columns, int* rows);
// All of `bytes` to fd; false when the other end is gone.
bool WriteAll(int fd, const std::string& bytes);
