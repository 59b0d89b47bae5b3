/*
 * Turns one reading of the host's clock into units since local midnight.
 */
#include "app/local_time.h"

#include <chrono>
#include <ctime>

MachineTime LocalTimeOfDayUnits() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The calendar fields stop at whole seconds; this is the rest, in microseconds.
  const auto sub = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * kUnitsPerSecond +
         sub * (kUnitsPerSecond / 1000000);
}
