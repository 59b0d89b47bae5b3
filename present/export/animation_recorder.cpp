/*
 * Records the frames of a show as a GIF or WebP animation. Each changed frame is copied and given
 * a start by the timeline, waits until its delay is settled, and is then turned into pixels and
 * handed to the writer for the format. Close runs once, from Finish or else from the destructor:
 * it writes what still waits, finishes the file and renames it, or removes the working file. Start
 * must have succeeded before frames arrive, which OpenAnimationRecorder sees to.
 */
#include "present/export/animation_recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#include "machine/program_exit.h"
#include "present/common/frame_copy.h"
#include "present/common/output_failure.h"
#include "present/common/unique_file.h"
#include "present/common/user_report.h"
#include "present/export/clip_picture.h"
#include "present/export/clip_timeline.h"
#include "present/export/gif_writer.h"
#include "present/export/progress_bar.h"
#include "present/export/webp_writer.h"

namespace {
// waiting_ holds one frame copy for each start the timeline still holds, in the same order.
// Whatever adds, takes or drops on one side must do so on the other, or pictures get each other's
// times.
class AnimationRecorder : public MachineObserver {
 public:
  AnimationRecorder(std::string file, bool gif, const ClipGeometry& geometry, int64_t expectedFrames)
      : file_(std::move(file)), gif_(gif), geometry_(geometry), picture_(geometry), timeline_(gif ? 10000 : 1000),
        progress_("recording " + file_, expectedFrames, ::isatty(STDERR_FILENO) == 1) {}

  // Without a Finish the recording counts as cut short, so no clip is kept. After Finish, or a
  // failed Start, this does nothing.
  ~AnimationRecorder() override { Close(1); }

  bool Start(std::string* error) {
    struct stat st {};
    if (::stat(file_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      *error = "cannot record to " + file_ + ": it is a folder";
      return false;
    }
    // Made under a working name of its own beside the file, as a video is:
    // neither a link nor the user's own file under a name alike is written
    // into, and the clip takes the file's name only when it is finished.
    fd_ = CreateWorkingFile(file_, &partial_);
    if (fd_ < 0) {
      *error = "cannot record to " + file_ + ": " + std::strerror(errno);
      return false;
    }
    partialExists_ = true;
    bool opened = false;
    if (gif_) {
      // giflib owns the file from here on.
      opened = gifWriter_.Open(fd_, geometry_.width, geometry_.height, error);
      // Cleared even when Open fails, so that Discard does not close the descriptor as well.
      fd_ = -1;
    } else {
      opened = webpWriter_.Open(geometry_.width, geometry_.height, error);
    }
    if (!opened) {
      *error = "cannot record to " + file_ + ": " + *error;
      // Also clears partialExists_, so the destructor's Close returns at once and the caller's
      // error is the only message.
      Discard();
    }
    return opened;
  }

  void OnRefresh(const Frame& frame) override {
    if (finished_ || !failure_.empty()) return;
    if (refreshes_ == 0) firstFrame_ = frame.number;
    ++refreshes_;
    lastNumber_ = frame.number;
    progress_.Update(refreshes_, SecondsOf((frame.number - firstFrame_) * kRefreshUnits));
    // Unchanged frames stop here but were counted above: lastNumber_ must move on, as the clip's
    // end is reckoned from it.
    if (!latest_.TakeIfChanged(frame)) return;
    // When Add returns false, the frame overwrites the newest waiting copy. That copy is still
    // there, because before End the timeline keeps its two newest starts back.
    if (timeline_.Add(Micros(frame.number))) waiting_.emplace_back();
    waiting_.back() = latest_;
    WriteSettled();
  }

  bool Finish(const ShowEnd& end) override { return Close(end.status); }

 private:
  // Time since the first recorded refresh, to the nearest microsecond. The product is taken in 128
  // bits because the factor of a million could overflow 64 in a long show.
  int64_t Micros(int64_t frame) const {
    const __int128 units = static_cast<__int128>(frame - firstFrame_) * kRefreshUnits * 1000000;
    return static_cast<int64_t>((units + kUnitsPerSecond / 2) / kUnitsPerSecond);
  }

  void WriteSettled() {
    while (failure_.empty() && timeline_.HasSettled()) {
      const ClipTimeline::Picture p = timeline_.TakeSettled();
      const std::vector<uint32_t>& pixels = picture_.Make(waiting_.front().View());
      // The copy can go before the writer runs: the pixels belong to picture_ and stay valid until
      // its next Make.
      waiting_.pop_front();
      std::string error;
      // A GIF picture is given its delay, a WebP picture its start; the WebP's end comes from
      // length_ in Close.
      const bool ok = gif_ ? gifWriter_.Add(pixels.data(), static_cast<int>(p.delay), &error)
                           : webpWriter_.Add(pixels.data(), p.start, &error);
      if (!ok) {
        failure_ = error;
        // The message goes out with the end of the show, so Close must not report it again.
        failureSaid_ = true;
        EndShowForFailedOutput(FailureMessage());
        return;
      }
      ++pictures_;
      // GIF units are 10 ms: a start of 150 and a delay of 4 end at 1540 ms.
      length_ = gif_ ? (p.start + p.delay) * 10 : p.start + p.delay;
    }
  }

  bool Close(int status) {
    if (finished_) return failure_.empty();
    finished_ = true;
    if (!partialExists_) return true;
    // A signal while the clip is finished is a stop like any other: a clip
    // it cut short is not one to keep.
    if (StopSignal() != 0) status = 128 + StopSignal();
    if (status == 0 && failure_.empty() && refreshes_ > 0) {
      // The last refresh lasts its whole period: the clip ends where the part did.
      const int dropped = timeline_.End(Micros(lastNumber_ + 1));
      // The timeline drops its newest starts, so the copies go from the back. In a GIF ending at
      // 101, a picture starting at 100 would last 1 unit, less than the 2 required, and is
      // dropped.
      for (int i = 0; i < dropped; ++i) waiting_.pop_back();
      WriteSettled();
      std::string error;
      if (failure_.empty()) {
        const bool closed = gif_ ? gifWriter_.Close(&error) : webpWriter_.Close(length_, fd_, &error);
        fd_ = -1;
        if (!closed) failure_ = error;
      }
      // Done only after the writer has closed without error; until then an earlier file of this
      // name is left as it was.
      if (failure_.empty() && ::rename(partial_.c_str(), file_.c_str()) != 0)
        failure_ = "cannot rename " + partial_ + " to " + file_ + ": " + std::strerror(errno);
    }
    const bool complete = status == 0 && failure_.empty();
    progress_.Done(refreshes_, SecondsOf((lastNumber_ + 1 - firstFrame_) * kRefreshUnits), complete);
    if (complete) {
      partialExists_ = false;
      ReportToUser(Formatted("recorded %lld pictures (%.2f s) to %s", static_cast<long long>(pictures_),
                             static_cast<double>(length_) / 1000, file_.c_str()));
    } else if (!failure_.empty()) {
      if (!failureSaid_) ReportToUser(FailureMessage());
    } else {
      ReportToUser(Formatted("recording stopped before the end; %s was not written", file_.c_str()));
    }
    Discard();
    // False only for a failed output: a show stopped early leaves no clip, yet returns true.
    return failure_.empty();
  }

  std::string FailureMessage() const { return "recording failed: " + failure_ + "; " + file_ + " was not written"; }

  // Close comes here after a success too, and for a WebP, so gifWriter_.Close is also called on a
  // writer already closed or never opened.
  void Discard() {
    std::string ignored;
    gifWriter_.Close(&ignored);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (partialExists_) ::unlink(partial_.c_str());
    partialExists_ = false;
  }

  // Must stay declared before progress_, whose label is built from file_ during construction.
  std::string file_, partial_;
  bool gif_;
  ClipGeometry geometry_;
  ClipPicture picture_;
  ClipTimeline timeline_;
  ProgressBar progress_;
  GifWriter gifWriter_;
  WebpWriter webpWriter_;
  int fd_ = -1;
  bool partialExists_ = false;
  bool finished_ = false;
  std::string failure_;
  bool failureSaid_ = false;
  // With lastNumber_ at -1, a recording without refreshes has an elapsed time of 0.
  int64_t refreshes_ = 0, firstFrame_ = 0, lastNumber_ = -1;
  int64_t pictures_ = 0;
  int64_t length_ = 0;  // milliseconds written so far
  FrameCopy latest_;
  std::deque<FrameCopy> waiting_;  // the timeline's pictures not yet written
};
}  // namespace

std::unique_ptr<MachineObserver> OpenAnimationRecorder(const PresenterOptions& options, std::string* error) {
  if (options.recordScale < 1 || options.recordScale > kMaxRecordScale) {
    *error = "--record-scale must be a whole number from 1 to " + std::to_string(kMaxRecordScale);
    return nullptr;
  }
  // Any extension other than .gif is recorded as WebP here.
  auto recorder = std::make_unique<AnimationRecorder>(options.recordFile, RecordExtension(options.recordFile) == ".gif",
                                                      ClipGeometryFor(options.recordScale, options.squarePixels),
                                                      options.expectedFrames);
  if (!recorder->Start(error)) return nullptr;
  return recorder;
}
