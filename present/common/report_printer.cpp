// The error report on stderr as well as on the emulated screen: the screen
// is often black when it comes, and a log keeps what a window shows.

#include "present/common/report_printer.h"

#include "machine/runtime/error_report.h"
#include "present/common/user_report.h"

namespace {
class ReportPrinter : public MachineObserver {
 public:
  void OnRefresh(const Frame&) override {}
  void OnErrorReport(const ErrorReport& report) override { ReportToUser(ErrorReportLine(report)); }
};
}  // namespace

std::unique_ptr<MachineObserver> OpenReportPrinter() { return std::make_unique<ReportPrinter>(); }
