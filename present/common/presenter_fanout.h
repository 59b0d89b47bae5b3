// All the presenters of a run as the machine's one observer. Each presenter
// is a MachineObserver of its own: it receives the same finished frames and
// events, and knows nothing of the show beyond what they carry.
#pragma once

#include <memory>
#include <vector>

#include "machine/machine_observer.h"

// Sends every event to several presenters in turn.
class PresenterFanOut : public MachineObserver {
 public:
  void Add(std::unique_ptr<MachineObserver> presenter);

  void OnRefresh(const Frame& frame) override;
  void OnSection(const SectionStart& section) override;
  void OnErrorReport(const ErrorReport& report) override;
  void OnViewerEvent(const ViewerEvent& event) override;
  void PollInput() override;
  bool Interactive() const override;
  bool Finish(const ShowEnd& end) override;

 private:
  std::vector<std::unique_ptr<MachineObserver>> presenters_;
};
