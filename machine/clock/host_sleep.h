// The one place the machine gives the host's time back: while it waits for
// the wall clock to catch up with its own. A browser page has one thread, so
// there the wait must hand control back to the page instead of blocking it.
#pragma once

#include <chrono>

void HostSleepUntil(std::chrono::steady_clock::time_point due);
