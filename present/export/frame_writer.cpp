// --frames: every presented frame that differs from the one before, as a PNG
// named by its frame number, and a list that gives each its time on the
// screen (ffmpeg's concat format), so the numbered files with their gaps
// still make the show's timing.
//
// The frames are independent of each other, so worker threads compress them
// while the machine runs on; one writer thread puts the files down in frame
// order, each with a single write. A few frames wait in a ring of slots at
// most: a slow disk holds the machine back instead of filling memory. A
// frame that changes only the palette (a fade) is not compressed again: the
// writer puts the new palette into the picture before it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "machine/machine_time.h"
#include "present/common/frame_copy.h"
#include "present/common/output_failure.h"
#include "present/common/png_file.h"
#include "present/common/text_screen_image.h"
#include "present/common/unique_file.h"
#include "present/common/user_report.h"
#include "present/presenters.h"

namespace {
// Enough compressors to keep ahead of the machine; more only contend.
constexpr unsigned kMaxEncoders = 8;
constexpr char kListName[] = "frames.ffconcat";

// The show time at a refresh, cut to hundredths as the show's clock shows them.
std::string ShowSeconds(int64_t frame) {
  const auto hundredths = static_cast<long long>(static_cast<__int128>(frame) * kRefreshUnits * 100 / kUnitsPerSecond);
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld s", hundredths / 100, hundredths % 100);
  return text;
}

class FrameWriter : public MachineObserver {
 public:
  FrameWriter(std::string directory, int folder, int64_t endFrame)
      : directory_(std::move(directory)), folder_(folder), endFrame_(endFrame) {
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const unsigned encoders = std::min(kMaxEncoders, cores - 1);
    slots_.resize(2 * encoders + 2);
    for (Slot& s : slots_) s.frame = std::make_unique<FrameCopy>();
    for (unsigned i = 0; i < encoders; ++i) threads_.emplace_back([this] { Encode(); });
    threads_.emplace_back([this] { Write(); });
  }

  ~FrameWriter() override {
    Stop();
    ::close(folder_);
  }

  void OnRefresh(const Frame& frame) override {
    if (reported_ || !last_->TakeIfChanged(frame)) return;
    std::unique_lock lock(mutex_);
    // Wait for the slot the writer frees next, unless writing has failed.
    slotFree_.wait(lock, [this] { return failed_ || queued_ - written_ < slots_.size(); });
    if (failed_) {
      ReportFailure();
      return;
    }
    Slot& slot = slots_[queued_ % slots_.size()];
    // The slot before keeps its frame until this one is queued.
    const FrameCopy& previous = *slots_[(queued_ + slots_.size() - 1) % slots_.size()].frame;
    slot.paletteOnly = queued_ > 0 && frame.mode == ScreenMode::Graphics && previous.mode == ScreenMode::Graphics &&
                       std::memcmp(previous.pixels.data(), frame.pixels, kScreenBytes) == 0;
    slot.frame->Take(frame);
    slot.state = Slot::Queued;
    ++queued_;
    work_.notify_one();
    if (listed_.empty()) firstFrame_ = frame.number;
    listed_.push_back(frame.number);
  }

  bool Finish(const ShowEnd& end) override {
    {
      std::unique_lock lock(mutex_);
      slotFree_.wait(lock, [this] { return failed_ || written_ == queued_; });
    }
    Stop();
    std::lock_guard lock(mutex_);
    if (failed_) {
      ReportFailure();
      return false;
    }
    const std::string list = Path(kListName);
    if (end.requested) {
      // A list of part of the show would play as if it were all of it.
      const std::string planned = endFrame_ >= 0 ? " of " + ShowSeconds(endFrame_) : ", before the clip's end";
      ReportToUser(Formatted("frames stopped at %s%s; %s was not written", ShowSeconds(end.frames).c_str(),
                             planned.c_str(), list.c_str()));
      return true;
    }
    if (listed_.empty()) return true;
    std::string failure;
    if (!WriteConcatList(end.frames, &failure)) {
      ReportToUser(Formatted("cannot write %s: %s", list.c_str(), failure.c_str()));
      return false;
    }
    if (end.status == 0) {
      const int64_t frames = end.frames - firstFrame_;
      ReportToUser(Formatted("exported %lld frames (%.2f s) as %zu pictures to %s, timed by %s",
                             static_cast<long long>(frames), SecondsOf(frames * kRefreshUnits), listed_.size(),
                             directory_.c_str(), list.c_str()));
    }
    return true;
  }

 private:
  struct Slot {
    enum State { Free, Queued, Encoding, Encoded } state = Free;
    std::unique_ptr<FrameCopy> frame;
    std::vector<uint8_t> png;
    bool ok = false;
    bool paletteOnly = false;  // the pixels of the frame before, another palette
  };

  void Encode() {
    PngEncoder encoder;
    RgbImage text;
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stopping_ || encodeNext_ < queued_; });
      if (encodeNext_ >= queued_) return;  // stopping, nothing left
      Slot& slot = slots_[encodeNext_++ % slots_.size()];
      slot.state = Slot::Encoding;
      lock.unlock();
      const FrameCopy& f = *slot.frame;
      if (slot.paletteOnly) {
        slot.ok = true;  // made by the writer from the picture before
      } else if (f.mode == ScreenMode::Graphics) {
        slot.ok = encoder.Indexed(f.pixels.data(), f.colours.data(), &slot.png);
      } else {
        text = RenderTextScreen(f.text.data());
        slot.ok = encoder.Rgb(text, &slot.png);
      }
      lock.lock();
      slot.state = Slot::Encoded;
      encoded_.notify_all();
    }
  }

  void Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
      Slot* slot = nullptr;
      encoded_.wait(lock, [&] {
        slot = &slots_[written_ % slots_.size()];
        return (written_ < queued_ && slot->state == Slot::Encoded) || (stopping_ && written_ == queued_);
      });
      if (written_ == queued_) return;
      lock.unlock();
      char name[16];
      std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(slot->frame->number));
      std::string error = Path(name) + ": could not make the PNG";
      if (slot->paletteOnly) slot->ok = ReplacePngPalette(lastPng_, slot->frame->colours.data(), &slot->png);
      const bool ok = slot->ok && WriteOne(name, slot->png, &error);
      // The writer's own: what the next frame's palette may go into.
      if (ok) std::swap(lastPng_, slot->png);
      lock.lock();
      slot->state = Slot::Free;
      ++written_;
      if (!ok && !failed_) {
        failed_ = true;
        error_ = error;
      }
      slotFree_.notify_all();
      if (failed_) return;
    }
  }

  std::string Path(const char* name) const { return directory_ + "/" + name; }

  // Each picture stays until the next one (or the end) replaces it. Times
  // are whole microseconds, as ffmpeg reads them; each duration is the step
  // between two rounded start times, so the rounding never adds up. The list
  // is written under a name of its own and takes its real name only when
  // whole, so a full disk leaves no list that looks finished.
  bool WriteConcatList(int64_t endFrame, std::string* failure) const {
    std::string working;
    const int fd = CreateUniqueFile(folder_, std::string(".") + kListName + "-", &working);
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (file == nullptr) {
      *failure = std::strerror(errno);
      if (fd >= 0) {
        ::close(fd);
        ::unlinkat(folder_, working.c_str(), 0);
      }
      return false;
    }
    auto micros = [&](int64_t frame) {
      const __int128 units = static_cast<__int128>(frame - firstFrame_) * kRefreshUnits;
      return static_cast<long long>((units * 1000000 + kUnitsPerSecond / 2) / kUnitsPerSecond);
    };
    std::fputs("ffconcat version 1.0\n", file);
    for (size_t i = 0; i < listed_.size(); ++i) {
      // A live run that went back repeats frame numbers: those pictures
      // get one refresh each.
      const int64_t next = i + 1 < listed_.size() ? listed_[i + 1] : endFrame;
      const int64_t until = std::max(next, listed_[i] + 1);
      const long long duration = micros(until) - micros(listed_[i]);
      std::fprintf(file, "file %06lld.png\nduration %lld.%06lld\n", static_cast<long long>(listed_[i]),
                   duration / 1000000, duration % 1000000);
    }
    // ffmpeg's concat reader ends at the start of the last file it lists,
    // whatever its duration says: the last picture once more, so the one
    // before it lasts its whole time.
    std::fprintf(file, "file %06lld.png\n", static_cast<long long>(listed_.back()));
    std::fflush(file);
    int error = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    struct stat st {};
    if (error == 0 && ::fstatat(folder_, kListName, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
      *failure = S_ISLNK(st.st_mode) ? "a symbolic link is in the way" : "something that is not a file is in the way";
    } else if (error == 0 && ::renameat(folder_, working.c_str(), folder_, kListName) != 0) {
      error = errno;
    }
    if (error != 0) *failure = std::strerror(error);
    if (failure->empty()) return true;
    ::unlinkat(folder_, working.c_str(), 0);
    return false;
  }

  // A frame's file is made new: never opened through a link, nor written
  // into a file that has names elsewhere too. An earlier export's picture
  // under that name is replaced; anything else in the way is an error.
  int CreateFrameFile(const char* name, std::string* error) const {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int fd = ::openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) return fd;
      if (errno != EEXIST) break;
      struct stat st {};
      if (::fstatat(folder_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone meanwhile
        break;
      }
      if (S_ISLNK(st.st_mode)) {
        *error = Path(name) + ": a symbolic link is in the way; frames are not written through links";
        return -1;
      }
      if (!S_ISREG(st.st_mode)) {
        *error = Path(name) + ": something that is not a file is in the way";
        return -1;
      }
      if (::unlinkat(folder_, name, 0) != 0 && errno != ENOENT) break;
    }
    *error = Path(name) + ": " + std::strerror(errno);
    return -1;
  }

  bool WriteOne(const char* name, const std::vector<uint8_t>& png, std::string* error) {
    const int fd = CreateFrameFile(name, error);
    if (fd < 0) return false;
    size_t done = 0;
    int failure = 0;
    while (done < png.size()) {
      const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
      ::unlinkat(folder_, name, 0);  // no half a picture under a frame's name
      *error = Path(name) + ": could not write the PNG: " + std::strerror(failure);
      return false;
    }
    return true;
  }

  // Called with the lock held; says it once.
  void ReportFailure() {
    if (reported_) return;
    reported_ = true;
    EndShowForFailedOutput(error_);  // an export with holes in it is no export
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      // Frames not yet written are dropped once writing has failed.
      if (failed_) queued_ = encodeNext_ = written_ = std::max(written_, encodeNext_);
    }
    work_.notify_all();
    encoded_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  std::string directory_;
  int folder_;
  int64_t endFrame_;  // where the export is to end; -1: known only when it does
  std::unique_ptr<FrameCopy> last_ = std::make_unique<FrameCopy>();
  bool reported_ = false;  // the machine's thread's own
  int64_t firstFrame_ = 0;
  std::vector<int64_t> listed_;  // frame numbers queued, in order (the machine's thread's own)

  std::mutex mutex_;
  std::condition_variable work_, encoded_, slotFree_;
  std::vector<Slot> slots_;
  // Counts of frames queued, handed to an encoder and written; frame k lives
  // in slot k % slots_.size() from its queueing until it is written.
  size_t queued_ = 0, encodeNext_ = 0, written_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  std::string error_;
  std::vector<std::thread> threads_;
  std::vector<uint8_t> lastPng_;  // the picture written last (the writer's own)
};
}  // namespace

std::unique_ptr<MachineObserver> OpenFrameWriter(const std::string& directory, int64_t endFrame, std::string* error) {
  std::error_code failed;
  std::filesystem::create_directories(directory, failed);
  struct stat st {};
  // Something already there under that name is judged below; a name whose
  // status cannot even be read (too long, a loop of links, a folder on the
  // way that may not be searched) is not there.
  if (failed && ::stat(directory.c_str(), &st) != 0) {
    *error = "cannot create the frames folder " + directory + ": " + failed.message();
    return nullptr;
  }
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(directory.c_str(), W_OK) != 0) {
    *error = "cannot write frames into " + directory + ": not a writable folder";
    return nullptr;
  }
  const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    *error = "cannot write frames into " + directory + ": " + std::strerror(errno);
    return nullptr;
  }
  // The list is written last; what would stop it is said before the show.
  if (::fstatat(folder, kListName, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    *error = "cannot write frames into " + directory + ": " + directory + "/" + kListName + " is " +
             (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a file");
    ::close(folder);
    return nullptr;
  }
  return std::make_unique<FrameWriter>(directory, folder, endFrame);
}
