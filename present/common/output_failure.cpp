/*
 * Shows the message first, then requests the stop with the failure status.
 */
#include "present/common/output_failure.h"

#include "machine/program_exit.h"
#include "present/common/user_report.h"

void EndShowForFailedOutput(const std::string& message) {
  ReportToUser(message);
  RequestStop(kOutputFailedStatus);
}
