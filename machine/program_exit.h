// Ending the program from anywhere inside the show: the exception unwinds to
// main, so presenters, files and the terminal are put back in order.
#pragma once

#include <atomic>

struct ProgramExit {
  int status = 0;
  bool requested = false;  // stopped from outside (a key, a signal), not by the show
};

// Status for a stop by Ctrl+C, as a shell reports a program ended by SIGINT.
constexpr int kInterruptStatus = 130;

[[noreturn]] void EndProgram(int status);

// Set from a signal handler or a presenter (window closed, Ctrl+C); the next
// wait ends the program with this status.
void RequestStop(int status);
// Throws ProgramExit when a stop was requested.
void CheckStopRequest();
// The machine's power-on forgets a stop that came while the presenters
// opened; a signal's stays.
void ClearStopRequest();

// From a signal handler (SIGINT, SIGTERM, SIGHUP): the program ends with
// 128 + signal at the next wait, and every blocking wait from now on gives
// up, the files' clean-up after the show's end included.
void RequestStopForSignal(int signal);
// The signal that asked the program to end, 0 if none did.
int StopSignal();
// Whether a blocking read, write or wait must give up now: a stop is
// pending (a key, a closed window, a failed output) or a signal came.
bool StopDue();
// Becomes readable whenever StopDue() may have turned true, for waits to
// poll beside their own descriptor; -1 where there is none (the page).
int StopWakeFd();
