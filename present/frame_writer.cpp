// --frames: every presented frame that differs from the one before, as a PNG
// named by its frame number.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/program_exit.h"
#include "present/frame_copy.h"
#include "present/png_file.h"
#include "present/presenters.h"
#include "present/text_screen_image.h"

namespace {
class FrameWriter : public MachineObserver {
 public:
  explicit FrameWriter(std::string directory) : directory_(std::move(directory)) {}

  void OnRefresh(const Frame& frame) override {
    if (failed_ || !last_->TakeIfDifferent(frame)) return;
    char name[16];
    std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(frame.number));
    const std::string path = directory_ + name;
    std::string error;
    const bool ok = frame.mode == ScreenMode::Graphics
                        ? WriteIndexedPng(path, frame.pixels, frame.colours, &error)
                        : WriteRgbPng(path, RenderTextScreen(frame.text), &error);
    if (!ok) {
      failed_ = true;
      std::fprintf(stderr, "tarnwick2d: %s\n", error.c_str());
      RequestStop(1);  // an export with holes in it is no export
    }
  }

  bool Finish(const ShowEnd&) override { return !failed_; }

 private:
  std::string directory_;
  // The last frame written, compared with each new one before it is copied.
  std::unique_ptr<FrameCopy> last_ = std::make_unique<FrameCopy>();
  bool failed_ = false;
};
}  // namespace

std::unique_ptr<MachineObserver> OpenFrameWriter(const std::string& directory, std::string* error) {
  if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
    *error = "cannot create the frames folder " + directory + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(directory.c_str(), W_OK) != 0) {
    *error = "cannot write frames into " + directory + ": not a writable folder";
    return nullptr;
  }
  return std::make_unique<FrameWriter>(directory);
}
