// The terminal in raw mode on the other screen while the show plays, and
// put back as it was found on every way out: a normal end, exit(), a crash,
// and for the time the program is stopped (Ctrl+Z).
#pragma once

#include <string>

// Keys reach the program unechoed, one by one, without waiting; Ctrl+C is a
// byte like any other. The other screen is up, without cursor or wrap.
bool EnterRawMode(std::string* error);
// Safe to call more than once, and from a signal handler.
void RestoreTerminal();
// The terminal put back for good: RestoreTerminal, and SIGTSTP and SIGCONT
// left to their default actions again.
void LeaveRawMode();
// Whether the terminal changed its size since the last call.
bool TerminalResized();
// The terminal's size in cells (80x24 when it does not say).
void TerminalSize(int* columns, int* rows);
// All of `bytes` to fd; false when the other end is gone.
bool WriteAll(int fd, const std::string& bytes);

// Job control. Ctrl+Z arrives as a byte in raw mode: SuspendRequested
// stands for the terminal's own SIGTSTP, to the whole job as it would.
void SuspendRequested();
// Whether a stop (Ctrl+Z, SIGTSTP from outside) is waiting to be carried
// out since the last call.
bool TerminalSuspendAsked();
// The shell's terminal back (cooked, its own screen, the cursor shown),
// then stopped as SIGTSTP stops a program; returns once continued (fg).
void SuspendInTerminal();
// Whether the program was continued since the last call (after its own
// stop, or after SIGSTOP, which the shell answers by resetting the
// terminal): raw mode and the other screen must be set up again.
bool TerminalContinued();
// Raw mode and the other screen again, with the settings as first found
// kept for the restore; nothing when the terminal was left for good.
void ReenterRawMode();
