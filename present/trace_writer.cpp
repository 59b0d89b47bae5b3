// The trace: one JSON object a line for every section, frame and error, and
// the exit, so that a run can be compared with another frame by frame.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/machine_clock.h"
#include "present/frame_checksum.h"
#include "present/presenters.h"
#include "show/sections.h"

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

class TraceWriter : public Presenter, public SectionObserver {
 public:
  TraceWriter(FILE* file, std::string path) : file_(file), path_(std::move(path)) {
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    AddSectionObserver(this);
  }
  ~TraceWriter() override {
    RemoveSectionObserver(this);
    if (file_) std::fclose(file_);
  }

  void OnSection(const std::string& name) override {
    // Frames are presented only inside waits, so the next one to be presented
    // is the first that shows anything of this section.
    std::fprintf(file_, "{\"event\":\"section\",\"name\":%s,\"frame\":%lld,\"t\":%.6f}\n", JsonString(name).c_str(),
                 static_cast<long long>(NextFrameNumber()), MachineSeconds());
  }

  void OnRefresh(const Frame& frame) override {
    std::fprintf(file_, "{\"event\":\"frame\",\"frame\":%lld,\"t\":%.6f,\"mode\":\"%s\",\"crc\":\"%08x\"}\n",
                 static_cast<long long>(frame.number), frame.seconds,
                 frame.mode == ScreenMode::Graphics ? "graphics" : "text", FrameChecksum(frame));
  }

  void OnErrorReport(const std::string& message) override {
    std::fprintf(file_, "{\"event\":\"error\",\"message\":%s}\n", JsonString(message).c_str());
  }

  bool Finish(int status) override {
    std::fprintf(file_, "{\"event\":\"exit\",\"status\":%d,\"frame\":%lld,\"t\":%.6f}\n", status,
                 static_cast<long long>(NextFrameNumber()), MachineSeconds());
    const bool ok = std::ferror(file_) == 0 && std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) std::fprintf(stderr, "tarnwick2d: %s: could not write the trace (disk full?)\n", path_.c_str());
    return ok;
  }

 private:
  FILE* file_;
  std::string path_;
};
}  // namespace

std::unique_ptr<Presenter> OpenTraceWriter(const std::string& path, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    *error = "cannot write the trace " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<TraceWriter>(file, path);
}
