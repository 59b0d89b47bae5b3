// The error report on stderr as well as on the emulated screen: the screen
// is often black when it comes, and a log keeps what a window shows.
#include <cstdio>

#include "machine/runtime/error_report.h"
#include "present/presenters.h"

namespace {
class ReportPrinter : public MachineObserver {
 public:
  void OnRefresh(const Frame&) override {}
  void OnErrorReport(const ErrorReport& report) override {
    std::fprintf(stderr, "tarnwick2d: %s\n", ErrorReportLine(report).c_str());
  }
};
}  // namespace

std::unique_ptr<MachineObserver> OpenReportPrinter() { return std::make_unique<ReportPrinter>(); }
