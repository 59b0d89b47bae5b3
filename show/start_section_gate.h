// Playing from a later section: the machine runs unpaced and its frames are
// held back until `section` begins (or an error report comes first, which is
// what there is to see then); from there on everything passes and the show
// is paced as asked. Sections, error reports and input polls pass all along:
// the error report's key wait needs them.
#pragma once

#include <string>

#include "machine/machine_observer.h"

class StartSectionGate : public MachineObserver {
 public:
  StartSectionGate(MachineObserver& next, std::string section, bool paced);

  void OnRefresh(const Frame& frame) override;
  void OnSection(const SectionStart& section) override;
  void OnErrorReport(const ErrorReport& report) override;
  void OnViewerEvent(const ViewerEvent& event) override { next_.OnViewerEvent(event); }
  void PollInput() override { next_.PollInput(); }
  bool Interactive() const override { return next_.Interactive(); }
  bool Finish(const ShowEnd& end) override { return next_.Finish(end); }

 private:
  void Open();

  MachineObserver& next_;
  std::string section_;  // "" once open
  bool paced_ = false;
};
