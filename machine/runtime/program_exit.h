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
void ClearStopRequest();
