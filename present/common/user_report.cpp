#include "present/common/user_report.h"

#include <cstdio>
#include <mutex>

std::string UserLine(const std::string& message) { return "tarnwick2d: " + message; }

void ReportToUser(const std::string& message) {
  static std::mutex speaking;
  const std::string line = UserLine(message) + "\n";
  std::lock_guard lock(speaking);
  // One write: a line that another thread's cannot cut in two.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
