/*
 * Builds the program's prefixed lines, writes them to stderr under one lock, and formats numbers
 * into strings.
 */
#include "present/common/user_report.h"

#include <cstdarg>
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

std::string Formatted(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // The measuring pass uses up its argument list, so the writing pass needs a copy.
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  // A formatting error gives a negative length and ends as an empty string.
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}
