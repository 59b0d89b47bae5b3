// The run-time's fatal error report: the message printed on the current
// screen and told to the observer, then a key wait, then the end of the
// program with status 1.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine_observer.h"

// Eight characters, as the report names the failing module.
constexpr const char* kModuleName = "TARNWICK";

// Each caller passes its own code offset, so the report's address tells the
// failing step apart ("Bad file mode in module TARNWICK at address 0F2C:0131"),
// and the host's name of the file the failure concerns, if there is one.
// The key wait needs someone to press a key (an interactive observer: a
// window, or a terminal on both input and output); without one the report
// ends the program at once.
[[noreturn]] void FatalError(const std::string& message, uint16_t address, const std::string& file = "");

// The text of the report line, without line breaks.
std::string ErrorReportText(const std::string& message, uint16_t address);

// The report as a person reads it on stderr: the file first, as other
// programs name it ("dat/1.bsv: File not found in module ...").
std::string ErrorReportLine(const ErrorReport& report);
