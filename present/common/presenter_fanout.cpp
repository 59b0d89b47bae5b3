#include "present/common/presenter_fanout.h"

#include "machine/clock/machine_clock.h"
#include "viewer/viewer_controls.h"

void PresenterFanOut::Add(std::unique_ptr<MachineObserver> presenter) { presenters_.push_back(std::move(presenter)); }

void PresenterFanOut::StartAtSection(const std::string& section, bool paced) {
  startSection_ = section;
  pacedFromStart_ = paced;
  // Frames nobody sees need not wait for the wall clock.
  SetRealTimePacing(false);
}

void PresenterFanOut::OnRefresh(const Frame& frame) {
  if (!startSection_.empty()) return;
  for (auto& p : presenters_) p->OnRefresh(frame);
}

void PresenterFanOut::OnSection(const SectionStart& section) {
  if (!startSection_.empty() && section.name == startSection_) {
    startSection_.clear();
    SetRealTimePacing(pacedFromStart_);
    // The viewer's Home and seeks back stay inside the part asked for.
    SetFirstViewerFrame(section.firstFrame);
  }
  for (auto& p : presenters_) p->OnSection(section);
}

void PresenterFanOut::OnErrorReport(const ErrorReport& report) {
  // The chosen section will not come: the report is what there is to see,
  // and its key wait needs someone to see it.
  if (!startSection_.empty()) {
    startSection_.clear();
    SetRealTimePacing(pacedFromStart_);
  }
  for (auto& p : presenters_) p->OnErrorReport(report);
}

void PresenterFanOut::PollInput() {
  // Keys are taken while running silently too: the error report waits for one.
  for (auto& p : presenters_) p->PollInput();
}

void PresenterFanOut::OnViewerEvent(const ViewerEvent& event) {
  for (auto& p : presenters_) p->OnViewerEvent(event);
}

bool PresenterFanOut::Interactive() const {
  for (const auto& p : presenters_)
    if (p->Interactive()) return true;
  return false;
}

bool PresenterFanOut::Finish(const ShowEnd& end) {
  bool ok = true;
  // Every presenter gets its chance to close, whatever the others report.
  for (auto& p : presenters_) ok = p->Finish(end) && ok;
  presenters_.clear();
  return ok;
}
