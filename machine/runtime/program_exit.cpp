#include "machine/runtime/program_exit.h"

namespace {
// -1: no stop pending. Lock-free so a signal handler may set it.
std::atomic<int> pendingStop{-1};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

void EndProgram(int status) { throw ProgramExit{status}; }

void RequestStop(int status) {
  int expected = -1;
  pendingStop.compare_exchange_strong(expected, status);
}

void CheckStopRequest() {
  const int status = pendingStop.exchange(-1);
  if (status >= 0) throw ProgramExit{status, true};
}

void ClearStopRequest() { pendingStop.store(-1); }
