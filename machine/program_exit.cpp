#include "machine/program_exit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {
// -1: no stop pending. Lock-free so a signal handler may set it.
std::atomic<int> pendingStop{-1};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A pipe that holds a byte while a stop is due: a thread blocked on a pipe
// or a child process polls it too, and a signal handler may write to it.
// Made before main runs, so no handler ever finds it missing.
int wakePipe[2] = {-1, -1};
[[maybe_unused]] const bool kWakePipeMade = [] {
#ifdef __EMSCRIPTEN__
  return false;  // the page has nothing that blocks
#else
  return ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0;
#endif
}();

// Async-signal-safe, and leaves errno as it was for the code it interrupts.
void Wake() {
  if (wakePipe[1] < 0) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
  errno = saved;
}

// A stop that was taken leaves the pipe quiet again, unless another came
// in the meantime.
void Rearm() {
  if (wakePipe[0] < 0) return;
  char bytes[64];
  while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
  if (StopDue()) Wake();
}
}  // namespace

void EndProgram(int status) { throw ProgramExit{status}; }

void RequestStop(int status) {
  int expected = -1;
  pendingStop.compare_exchange_strong(expected, status);
  Wake();
}

void CheckStopRequest() {
  const int signal = stopSignal.load();
  // A signal's stop is never used up: whatever runs after it ends too.
  const int status = signal != 0 ? 128 + signal : pendingStop.exchange(-1);
  if (status < 0) return;
  if (signal == 0) Rearm();
  throw ProgramExit{status, true};
}

void ClearStopRequest() {
  const int signal = stopSignal.load();
  pendingStop.store(signal != 0 ? 128 + signal : -1);
  if (signal == 0) Rearm();
}

void RequestStopForSignal(int signal) {
  int none = 0;
  // The first signal names the status; a second Ctrl+C changes nothing.
  stopSignal.compare_exchange_strong(none, signal);
  pendingStop.store(128 + stopSignal.load());
  Wake();
}

int StopSignal() { return stopSignal.load(); }

bool StopDue() { return stopSignal.load() != 0 || pendingStop.load() >= 0; }

int StopWakeFd() { return wakePipe[0]; }
