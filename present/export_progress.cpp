// A progress line on stderr while frames or a trace are exported unseen.
#include <unistd.h>

#include "platform/machine_clock.h"
#include "present/presenters.h"
#include "present/progress_bar.h"
#include "show/show_length.h"

namespace {
class ExportProgress : public Presenter {
 public:
  explicit ExportProgress(const std::string& label) : bar_(label, kShowFrames, true) {}
  // Refresh 0 counts as one frame done, hence the + 1.
  void OnRefresh(const Frame& frame) override { bar_.Update(frame.number + 1, frame.seconds); }
  bool Finish(int status) override {
    // The status only tells the bar how the export ended; this presenter reports success either
    // way.
    bar_.Done(NextFrameNumber(), MachineSeconds(), status == 0);
    return true;
  }

 private:
  ProgressBar bar_;
};
}  // namespace

std::unique_ptr<Presenter> OpenExportProgress(const std::string& label) {
  // With stderr sent to a file or pipe no progress is shown, and the caller gets null.
  if (::isatty(STDERR_FILENO) != 1) return nullptr;
  return std::make_unique<ExportProgress>(label);
}
