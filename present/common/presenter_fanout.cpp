#include "present/common/presenter_fanout.h"

#include "machine/program_exit.h"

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
  ShowEnd ending = end;
  // The last opened closes first: the window or the terminal goes back to
  // the user before the exports are finished, and the trace, opened first,
  // ends with the status the program ends with, after a recording that
  // failed at its end or a signal while it was finished. Every presenter
  // gets its chance to close, whatever the others report.
  for (auto p = presenters_.rbegin(); p != presenters_.rend(); ++p) {
    ok = (*p)->Finish(ending) && ok;
    if (!ok && ending.status == 0) ending.status = 1;
    if (StopSignal() != 0) ending.status = 128 + StopSignal();
  }
  presenters_.clear();
  return ok;
}
