// The trace: one JSON object a line for every section, frame and error, and
// the exit, so that a run can be compared with another frame by frame.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "machine/clock/machine_clock.h"
#include "present/common/frame_checksum.h"
#include "present/common/output_failure.h"
#include "present/presenters.h"
#include "present/common/user_report.h"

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
  TraceWriter(FILE* file, std::string path) : file_(file), path_(std::move(path)) {
    // Line by line to a terminal (or a browser's console), to be read as it runs.
    std::setvbuf(file_, nullptr, isatty(fileno(file_)) ? _IOLBF : _IOFBF, 1 << 16);
  }
  ~TraceWriter() override {
    if (file_) std::fclose(file_);
  }

  void OnSection(const SectionStart& section) override {
    // Replaying silently up to a seek's refresh: nothing of it was presented.
    if (RunningSilently()) return;
    std::fprintf(file_, "{\"event\":\"section\",\"name\":%s,\"frame\":%lld,\"t\":%.6f}\n",
                 JsonString(section.name).c_str(), static_cast<long long>(section.firstFrame),
                 SecondsOf(section.time));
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
      EndShowForFailedOutput(Failure(errno));
    }
  }

  // A live run's controls: the frames that follow are what was presented
  // next, so after a seek back their numbers repeat.
  void OnViewerEvent(const ViewerEvent& event) override {
    switch (event.kind) {
      case ViewerEvent::Paused: std::fputs("{\"event\":\"pause\"}\n", file_); break;
      case ViewerEvent::Resumed: std::fputs("{\"event\":\"resume\"}\n", file_); break;
      case ViewerEvent::Seeked:
        std::fprintf(file_, "{\"event\":\"seek\",\"frame\":%lld}\n", static_cast<long long>(event.frame));
        break;
      case ViewerEvent::KeysAsked: break;
    }
  }

  void OnErrorReport(const ErrorReport& report) override {
    std::fprintf(file_, "{\"event\":\"error\",\"message\":%s}\n", JsonString(report.text).c_str());
  }

  bool Finish(const ShowEnd& end) override {
    std::fprintf(file_, "{\"event\":\"exit\",\"status\":%d,\"frame\":%lld,\"t\":%.6f}\n", end.status,
                 static_cast<long long>(end.frames), SecondsOf(end.time));
    const bool ok = std::ferror(file_) == 0 && std::fclose(file_) == 0;
    const int error = errno;
    file_ = nullptr;
    if (!ok && !failed_) ReportToUser(Failure(error));
    return ok;
  }

 private:
  // The system's reason, from the write that failed: a full disk, a pipe
  // whose reader went away, a failing medium.
  std::string Failure(int error) const {
    return path_ + ": could not write the trace: " + std::strerror(error != 0 ? error : EIO);
  }

  FILE* file_;
  std::string path_;
  int64_t lastNumber_ = -2;  // the refresh crc_ is of
  uint32_t crc_ = 0;
  bool failed_ = false;  // and said so
};
}  // namespace

std::unique_ptr<MachineObserver> OpenTraceWriter(const std::string& path, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    *error = "cannot write the trace " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<TraceWriter>(file, path);
}
