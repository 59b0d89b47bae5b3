#include "present/common/presenter_fanout.h"

void PresenterFanOut::Add(std::unique_ptr<MachineObserver> presenter) { presenters_.push_back(std::move(presenter)); }

void PresenterFanOut::OnRefresh(const Frame& frame) {
  for (auto& p : presenters_) p->OnRefresh(frame);
}

void PresenterFanOut::OnSection(const SectionStart& section) {
  for (auto& p : presenters_) p->OnSection(section);
}

void PresenterFanOut::OnErrorReport(const ErrorReport& report) {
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
