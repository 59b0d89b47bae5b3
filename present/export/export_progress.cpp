// A progress line on stderr while frames or a trace are exported unseen.
#include <unistd.h>

#include "present/presenters.h"
#include "present/export/progress_bar.h"

namespace {
class ExportProgress : public MachineObserver {
 public:
  ExportProgress(const std::string& label, int64_t expectedFrames) : bar_(label, expectedFrames, true) {}
  void OnRefresh(const Frame& frame) override { bar_.Update(frame.number + 1, frame.seconds); }
  bool Finish(const ShowEnd& end) override {
    bar_.Done(end.frames, SecondsOf(end.time), end.status == 0);
    return true;
  }

 private:
  ProgressBar bar_;
};
}  // namespace

std::unique_ptr<MachineObserver> OpenExportProgress(const std::string& label, int64_t expectedFrames) {
  if (::isatty(STDERR_FILENO) != 1) return nullptr;
  return std::make_unique<ExportProgress>(label, expectedFrames);
}
