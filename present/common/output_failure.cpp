#include "present/common/output_failure.h"

#include <cstdio>
#include <mutex>

#include "machine/runtime/program_exit.h"

void EndShowForFailedOutput(const std::string& message) {
  // Two outputs failing at once still give two whole lines.
  static std::mutex printing;
  {
    std::lock_guard lock(printing);
    std::fprintf(stderr, "tarnwick2d: %s\n", message.c_str());
  }
  RequestStop(kOutputFailedStatus);
}
