#include "machine/runtime/error_report.h"

#include <cstdio>

#include "machine/clock/machine_clock.h"
#include "machine/keyboard/keyboard.h"
#include "machine/machine_observer.h"
#include "machine/program_exit.h"
#include "machine/teletype/teletype.h"

namespace {
// The segment the show's code is loaded at; the offset names the failing step.
constexpr uint16_t kCodeSegment = 0x0F2C;
bool reporting = false;

// The key wait is for a person, so it runs against the wall clock even when
// the show itself runs unpaced.
void WaitForKeyPress() {
  const bool paced = RealTimePacing();
  SetRealTimePacing(true);
  // Any key ends the report, Space too: no pausing or seeking here. The
  // report ends the program, so nothing is served after it either.
  SetRefreshService(nullptr);
  // A short pause, so a key still held from before does not end the report.
  AdvanceClockTo(MachineNow() + kUnitsPerSecond / 4);
  DiscardPendingKeys();
  while (!KeyPending()) AdvanceClockTo(MachineNow() + kRefreshUnits);
  ReadKey();
  SetRealTimePacing(paced);
}
}  // namespace

std::string ErrorReportText(const std::string& message, uint16_t address) {
  char where[16];
  std::snprintf(where, sizeof where, "%04X:%04X", kCodeSegment, address);
  return message + " in module " + kModuleName + " at address " + where;
}

std::string ErrorReportLine(const ErrorReport& report) {
  return report.file.empty() ? report.text : report.file + ": " + report.text;
}

void FatalError(const std::string& message, uint16_t address, const std::string& file) {
  // A failure while the report itself is being shown must not recurse.
  if (reporting) EndProgram(1);
  struct Reporting {
    Reporting() { reporting = true; }
    ~Reporting() { reporting = false; }
  } whileReporting;
  const std::string text = ErrorReportText(message, address);
  PrintText("", true);
  PrintText(text, true);
  const ErrorReport report{message, file, text};
  MachineObserver* observer = CurrentMachineObserver();
  if (observer) observer->OnErrorReport(report);
  try {
    if (observer && observer->Interactive()) {
      PrintText("", true);
      PrintText("Hit any key to return to system", false);
      WaitForKeyPress();
      PrintText("", true);
    } else {
      // Let the report reach the screen once before the program ends.
      WaitRetrace();
    }
  } catch (const ProgramExit& stop) {
    // Closing the window or pressing Esc at the report still ends a failed show.
    throw ProgramExit{stop.status == 0 ? 1 : stop.status, stop.requested};
  }
  // A failed show is not a success, so the status says so.
  EndProgram(1);
}
