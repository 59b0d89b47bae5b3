// The trace: one JSON object a line for every section, frame and error, and
// the exit, so that a run can be compared with another frame by frame.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "machine/clock/machine_clock.h"
#include "machine/runtime/interruptible_io.h"
#include "present/common/frame_checksum.h"
#include "present/common/output_failure.h"
#include "present/common/user_report.h"
#include "present/presenters.h"

namespace {
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

class TraceWriter : public MachineObserver {
 public:
  TraceWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TraceWriter() override {
    if (file_) std::fclose(file_);
    if (fd_ >= 0) ::close(fd_);
  }

  // stdio's formatting over writes of the program's own: the trace may be
  // a pipe or a FIFO whose reader stops reading, and a stop must not wait
  // for it.
  bool Start(std::string* error) {
    file_ = ::fopencookie(this, "w", {nullptr, &TraceWriter::Write, nullptr, nullptr});
    if (file_ == nullptr) {
      *error = "cannot write the trace " + path_ + ": " + std::strerror(errno);
      return false;
    }
    // Line by line to a terminal (or a browser's console), to be read as it runs.
    std::setvbuf(file_, nullptr, ::isatty(fd_) ? _IOLBF : _IOFBF, 1 << 16);
    return true;
  }

  void OnSection(const SectionStart& section) override {
    // Replaying silently up to a seek's refresh: nothing of it was presented.
    if (RunningSilently()) return;
    std::fprintf(file_, "{\"event\":\"section\",\"name\":%s,\"frame\":%lld,\"t\":%.6f}\n",
                 JsonString(section.name).c_str(), static_cast<long long>(section.firstFrame), SecondsOf(section.time));
  }

  void OnRefresh(const Frame& frame) override {
    // Most refreshes repeat the one before: its checksum stands.
    if (!frame.sameAsPrevious || frame.number != lastNumber_ + 1) crc_ = FrameChecksum(frame);
    lastNumber_ = frame.number;
    std::fprintf(file_, "{\"event\":\"frame\",\"frame\":%lld,\"t\":%.6f,\"mode\":\"%s\",\"crc\":\"%08x\"}\n",
                 static_cast<long long>(frame.number), frame.seconds,
                 frame.mode == ScreenMode::Graphics ? "graphics" : "text", crc_);
    if (!failed_ && std::ferror(file_)) {
      failed_ = true;
      // A write a stop cut short is no failure of the trace's: the stop ends the show.
      if (error_ != EINTR) EndShowForFailedOutput(Failure(error_));
    }
  }

  // A live run's controls: the frames that follow are what was presented
  // next, so after a seek back their numbers repeat.
  void OnViewerEvent(const ViewerEvent& event) override {
    switch (event.kind) {
      case ViewerEvent::Paused:
        std::fputs("{\"event\":\"pause\"}\n", file_);
        break;
      case ViewerEvent::Resumed:
        std::fputs("{\"event\":\"resume\"}\n", file_);
        break;
      case ViewerEvent::Seeked:
        std::fprintf(file_, "{\"event\":\"seek\",\"frame\":%lld}\n", static_cast<long long>(event.frame));
        break;
      case ViewerEvent::SpeedChanged:
        std::fprintf(file_, "{\"event\":\"speed\",\"speed\":%g}\n", event.paceQuarters / 4.0);
        break;
      case ViewerEvent::KeysAsked:
      case ViewerEvent::AtEnd:
        break;
    }
  }

  void OnErrorReport(const ErrorReport& report) override {
    std::fprintf(file_, "{\"event\":\"error\",\"message\":%s}\n", JsonString(report.text).c_str());
  }

  bool Finish(const ShowEnd& end) override {
    std::fprintf(file_, "{\"event\":\"exit\",\"status\":%d,\"frame\":%lld,\"t\":%.6f}\n", end.status,
                 static_cast<long long>(end.frames), SecondsOf(end.time));
    // Closed whatever happened before: stdio would flush it at exit, through
    // this writer, gone by then.
    const bool failedBefore = std::ferror(file_) != 0;
    const bool written = std::fclose(file_) == 0 && !failedBefore;
    file_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    // Cut short by a stop: the program ends as the stop says.
    if (written || error_ == EINTR) return true;
    if (!failed_) ReportToUser(Failure(error_));
    return false;
  }

 private:
  static ssize_t Write(void* cookie, const char* data, size_t size) {
    auto* self = static_cast<TraceWriter*>(cookie);
    // A reader that went away has what it wanted: the rest goes nowhere.
    if (self->readerGone_) return static_cast<ssize_t>(size);
    if (WriteAllUnlessStopped(self->fd_, data, size)) return static_cast<ssize_t>(size);
    self->error_ = errno;
    if (ReaderWentAway(errno)) {
      self->readerGone_ = true;
      return static_cast<ssize_t>(size);
    }
    return -1;
  }

  // The system's reason, from the write that failed: a full disk, a pipe
  // whose reader went away, a failing medium.
  std::string Failure(int error) const {
    return path_ + ": could not write the trace: " + std::strerror(error != 0 ? error : EIO);
  }

  int fd_;
  FILE* file_ = nullptr;
  std::string path_;
  int error_ = 0;  // of the write that failed
  bool readerGone_ = false;
  int64_t lastNumber_ = -2;  // the refresh crc_ is of
  uint32_t crc_ = 0;
  bool failed_ = false;  // and said so
};
}  // namespace

std::unique_ptr<MachineObserver> OpenTraceWriter(const std::string& path, std::string* error) {
  // A FIFO waits for its reader, until a stop.
  const int fd = OpenToWriteUnlessStopped(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot write the trace " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto writer = std::make_unique<TraceWriter>(fd, path);
  if (!writer->Start(error)) return nullptr;
  return writer;
}
