// A way the picture reaches a person. Every presenter receives the same
// finished frames from the machine and knows nothing of the show.
#pragma once

#include <memory>
#include <vector>
#include <string>

#include "platform/machine_observer.h"

class Presenter : public MachineObserver {
 public:
  // Someone can answer the error report's key wait through this presenter.
  virtual bool Interactive() const { return false; }
  // The program is ending with this status: flush, close, restore.
  // Throws nothing; a presenter that failed reports it on stderr and returns false.
  virtual bool Finish(int /*status*/) { return true; }
};

// Sends every event to several presenters in turn.
class PresenterFanOut : public Presenter {
 public:
  void Add(std::unique_ptr<Presenter> presenter);
  void OnRefresh(const Frame& frame) override;
  void OnErrorReport(const std::string& message) override;
  bool Interactive() const override;
  bool Finish(int status) override;
  // While muted (running silently up to a later section) nothing is passed on.
  void SetMuted(bool muted) { muted_ = muted; }

 private:
  std::vector<std::unique_ptr<Presenter>> presenters_;
  bool muted_ = false;
};
