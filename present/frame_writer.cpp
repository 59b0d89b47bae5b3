// --frames: every presented frame that differs from the one before, as a PNG
// named by its frame number.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/program_exit.h"
#include "present/png_file.h"
#include "present/presenters.h"
#include "present/text_screen_image.h"

namespace {
class FrameWriter : public Presenter {
 public:
  explicit FrameWriter(std::string directory) : directory_(std::move(directory)) {}

  void OnRefresh(const Frame& frame) override {
    if (failed_ || !Changed(frame)) return;
    char name[16];
    std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(frame.number));
    const std::string path = directory_ + name;
    std::string error;
    const bool ok = frame.mode == ScreenMode::Graphics
                        ? WriteIndexedPng(path, frame.pixels, frame.dac, &error)
                        : WriteRgbPng(path, RenderTextScreen(frame.text), &error);
    if (!ok) {
      failed_ = true;
      std::fprintf(stderr, "tarnwick2d: %s\n", error.c_str());
      RequestStop(1);  // an export with holes in it is no export
    }
  }

  bool Finish(int) override { return !failed_; }

 private:
  // Keeps a copy of the last frame written to compare the next one with.
  bool Changed(const Frame& frame) {
    std::vector<uint8_t> current;
    if (frame.mode == ScreenMode::Graphics) {
      current.assign(frame.pixels, frame.pixels + kScreenBytes);
      current.insert(current.end(), frame.dac, frame.dac + 768);
    } else {
      current.assign(frame.text, frame.text + kTextScreenBytes);
    }
    current.push_back(frame.mode == ScreenMode::Graphics ? 0 : 1);
    if (current == last_) return false;
    last_ = std::move(current);
    return true;
  }

  std::string directory_;
  std::vector<uint8_t> last_;
  bool failed_ = false;
};
}  // namespace

std::unique_ptr<Presenter> OpenFrameWriter(const std::string& directory, std::string* error) {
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
