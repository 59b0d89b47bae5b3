#include "show/start_section_gate.h"

#include <utility>

#include "machine/clock/machine_clock.h"
#include "viewer/viewer_controls.h"

StartSectionGate::StartSectionGate(MachineObserver& next, std::string section, bool paced)
    : next_(next), section_(std::move(section)), paced_(paced) {
  // Frames nobody sees need not wait for the wall clock.
  SetRealTimePacing(section_.empty() && paced_);
}

void StartSectionGate::Open() {
  section_.clear();
  SetRealTimePacing(paced_);
}

void StartSectionGate::OnRefresh(const Frame& frame) {
  if (section_.empty()) next_.OnRefresh(frame);
}

void StartSectionGate::OnSection(const SectionStart& section) {
  if (!section_.empty() && section.name == section_) {
    Open();
    // The viewer's Home and seeks back stay inside the part asked for.
    SetFirstViewerFrame(section.firstFrame);
  }
  next_.OnSection(section);
}

void StartSectionGate::OnErrorReport(const ErrorReport& report) {
  // The chosen section will not come: the report is what there is to see,
  // and its key wait needs someone to see it.
  if (!section_.empty()) Open();
  next_.OnErrorReport(report);
}
