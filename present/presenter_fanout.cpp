#include "present/presenter.h"

void PresenterFanOut::Add(std::unique_ptr<Presenter> presenter) { presenters_.push_back(std::move(presenter)); }

void PresenterFanOut::OnRefresh(const Frame& frame) {
  if (muted_) return;
  for (auto& p : presenters_) p->OnRefresh(frame);
}

void PresenterFanOut::OnErrorReport(const std::string& message) {
  // The report is shown even when it comes while running silently.
  for (auto& p : presenters_) p->OnErrorReport(message);
}

bool PresenterFanOut::Interactive() const {
  for (const auto& p : presenters_)
    if (p->Interactive()) return true;
  return false;
}

bool PresenterFanOut::Finish(int status) {
  bool ok = true;
  // Every presenter gets its chance to close, whatever the others report.
  for (auto& p : presenters_) ok = p->Finish(status) && ok;
  presenters_.clear();
  return ok;
}
