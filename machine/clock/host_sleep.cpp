#include "machine/clock/host_sleep.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <thread>
#endif

void HostSleepUntil(std::chrono::steady_clock::time_point due) {
#ifdef __EMSCRIPTEN__
  // Without threads sleep_until would spin and freeze the page: unwinding to
  // the browser's event loop lets it draw and take keys until the time is due.
  const auto left = due - std::chrono::steady_clock::now();
  if (left > std::chrono::steady_clock::duration::zero()) {
    emscripten_sleep(static_cast<unsigned>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  }
#else
  std::this_thread::sleep_until(due);
#endif
}
