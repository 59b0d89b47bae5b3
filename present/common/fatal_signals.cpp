#include "present/common/fatal_signals.h"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace {
// The terminal and the recording: room to spare.
constexpr int kMaxSteps = 4;
std::atomic<void (*)()> steps[kMaxSteps];

void OnFatalSignal(int signal) {
  for (auto& step : steps)
    if (void (*run)() = step.load()) run();
  // Again with the default action, which ends the program (with a core
  // dump where it makes one) once this handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

void InstallHandlers() {
  // SIGHUP when the program does not take it itself (it ends the show as
  // SIGTERM does): a terminal that hangs up ends it as it did before.
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
    struct sigaction handler {};
    handler.sa_handler = OnFatalSignal;
    sigemptyset(&handler.sa_mask);
    ::sigaction(s, &handler, nullptr);
  }
}
}  // namespace

void AtFatalSignal(void (*step)()) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
  static std::mutex adding;
  std::lock_guard lock(adding);
  for (auto& slot : steps) {
    if (slot.load() == step) return;
    if (slot.load() == nullptr) {
      slot.store(step);
      return;
    }
  }
}
