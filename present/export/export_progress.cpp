// A progress line on stderr while frames or a trace are exported unseen.
#include <unistd.h>

#include "present/export/progress_bar.h"
#include "present/presenters.h"

namespace {
class ExportProgress : public MachineObserver {
 public:
  ExportProgress(const std::string& label, int64_t expectedFrames) : bar_(label, expectedFrames, true) {}
  // Counted from the first frame seen: a clip's part is what is exported.
  void OnRefresh(const Frame& frame) override {
    if (first_ < 0) {
      first_ = frame.number;
      start_ = frame.time;
    }
    bar_.Update(frame.number + 1 - first_, SecondsOf(frame.time - start_));
  }
  bool Finish(const ShowEnd& end) override {
    const int64_t first = first_ < 0 ? end.frames : first_;
    bar_.Done(end.frames - first, SecondsOf(end.time - (first_ < 0 ? end.time : start_)), end.status == 0);
    return true;
  }

 private:
  ProgressBar bar_;
  int64_t first_ = -1;
  MachineTime start_ = 0;
};
}  // namespace

std::unique_ptr<MachineObserver> OpenExportProgress(const std::string& label, int64_t expectedFrames) {
  if (::isatty(STDERR_FILENO) != 1) return nullptr;
  return std::make_unique<ExportProgress>(label, expectedFrames);
}
