#include "present/export/video_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "machine/machine_time.h"
#include "machine/program_exit.h"
#include "machine/runtime/interruptible_io.h"
#include "present/common/fatal_signals.h"
#include "present/common/frame_copy.h"
#include "present/common/output_failure.h"
#include "present/common/unique_file.h"
#include "present/common/user_report.h"
#include "present/export/animation_recorder.h"
#include "present/export/crt_video_frame.h"
#include "present/export/h264_repeats.h"
#include "present/export/ivf_chunks.h"
#include "present/export/matroska_stream.h"
#include "present/export/progress_bar.h"
#include "present/export/video_frame_yuv.h"
#include "present/export/vp9_repeats.h"
#include "present/presenters.h"

extern char** environ;

namespace {

constexpr int kPipeBytes = 1 << 20;
// A refresh lasts kRefreshDots / kDotClock seconds.
constexpr int64_t kRefreshDots = 359200, kDotClock = 25175000;
// How much of ffmpeg's own report is quoted when it fails.
constexpr size_t kLogTail = 1500;
// From the show's end, ffmpeg has this long to take the last frame and
// finish the file: it needs well under a second (a few frames still in the
// encoder, MP4's index moved to the front), even on a loaded machine.
constexpr auto kFinishLimit = std::chrono::seconds(10);
// A killed ffmpeg is gone at once; a process stuck in the kernel is left behind.
constexpr auto kKilledLimit = std::chrono::seconds(1);

using Clock = std::chrono::steady_clock;

// A VP9 recording deals its pictures out to this many encoders at most:
// libvpx codes a picture this small on one thread whatever it is told.
constexpr int kMostEncoders = 3;
// Each encoder's chunks of pictures are this many long at most, libvpx's
// own spacing of key frames, so that each chunk's key frame is where one
// encoder would have put its own.
constexpr int64_t kChunkPictures = 128;
// In an encoder's own time its chunks begin this far apart (2^16 s), and
// a gap of half that forces a key frame: no chunk lasts a quarter of it.
constexpr int64_t kChunkSpacingSeconds = 65536;

// For the ways out that skip the clean-up (a crash, SIGQUIT): the running
// ffmpegs and the working file, so that they do not go on to finish a
// video from half a show.
std::array<std::atomic<pid_t>, kMostEncoders + 1> recordingChildren{};
std::atomic<bool> workingFileKnown{false};
char workingFile[PATH_MAX];

void EndRecordingAtFatalSignal() {
  for (std::atomic<pid_t>& watched : recordingChildren)
    if (const pid_t child = watched.load(); child > 0) ::kill(child, SIGKILL);
  if (workingFileKnown.load()) ::unlink(workingFile);
}

void WatchRecording(pid_t child, const std::string& working) {
  workingFileKnown.store(false);
  if (working.size() < sizeof workingFile) {
    std::memcpy(workingFile, working.c_str(), working.size() + 1);
    workingFileKnown.store(true);
  }
  for (std::atomic<pid_t>& watched : recordingChildren) {
    pid_t none = 0;
    if (watched.compare_exchange_strong(none, child)) break;
  }
  AtFatalSignal(EndRecordingAtFatalSignal);
}

void ForgetRecording(pid_t child) {
  bool running = false;
  for (std::atomic<pid_t>& watched : recordingChildren) {
    pid_t was = child;
    watched.compare_exchange_strong(was, 0);
    running = running || watched.load() > 0;
  }
  if (!running) workingFileKnown.store(false);
}

// How many encoders a VP9 recording keeps at work: one a processor it may
// run on, up to kMostEncoders.
int EncoderCount() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int count = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return std::clamp(count, 1, kMostEncoders);
}

// A frame's time in the stream ffmpeg is fed, and how long it lasts (-1:
// until the next one).
struct FrameTimes {
  int64_t micros = 0;
  int64_t durationMicros = -1;
};

// A picture on its way to one of a VP9 recording's encoders, with its
// times in that encoder's stream.
struct LanePicture {
  std::unique_ptr<FrameCopy> picture;
  FrameTimes times;
};

// One of the encoders a VP9 recording deals its chunks out to, fed by a
// thread of its own: while it codes one chunk the show goes on, and the
// next chunk goes to the next encoder.
struct EncoderLane {
  pid_t child = -1;
  int pipe = -1;
  int stream = -1;     // the IVF it writes, read back for the join
  int64_t chunks = 0;  // dealt to it so far
  std::thread feeder;
  std::mutex mutex;
  std::condition_variable changed;
  // Below here, under the mutex.
  std::deque<LanePicture> waiting;  // at most a chunk's pictures
  bool closing = false;             // no more pictures come
  bool done = false;                // the feeder has ended
  WaitDeadline finishBy;            // for pictures sent once the show ended
  int error = 0;                    // the errno of the write that failed
};

struct ChildEnd {
  std::optional<int> status;  // the wait status, once it has ended
  bool stopped = false;       // a stop came first
};

// Until `child` ends, the deadline passes, or (if `stoppable`) a stop is due.
ChildEnd WaitForChild(pid_t child, Clock::time_point deadline, bool stoppable) {
  // Its end as a descriptor to poll beside the stop's; without one (an old
  // kernel), a look every few milliseconds. (glibc 2.36's own declaration
  // of pidfd_open cannot be used from C++.)
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  ChildEnd end;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(child, &status, WNOHANG);
    if (got == child) {
      end.status = status;
      break;
    }
    if (got < 0 && errno != EINTR) break;
    if (stoppable && StopDue()) {
      end.stopped = true;
      break;
    }
    const auto now = Clock::now();
    if (now >= deadline) break;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (ended < 0) wait = std::min(wait, std::chrono::milliseconds(5));
    pollfd waits[2] = {{ended, POLLIN, 0}, {stoppable ? StopWakeFd() : -1, POLLIN, 0}};
    ::poll(waits, 2, static_cast<int>(wait.count()));
  }
  if (ended >= 0) ::close(ended);
  return end;
}

std::string ReadTail(int fd) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return "";
  const off_t from = size > static_cast<off_t>(kLogTail) ? size - static_cast<off_t>(kLogTail) : 0;
  std::string text(static_cast<size_t>(size - from), '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// ffmpeg started with `arguments`, frames on its stdin from `input`, its
// stdout into `output` (if >= 0, else nowhere), its messages into `log` (if
// >= 0); 0, or the error that kept it from starting.
int SpawnFfmpeg(const std::vector<std::string>& arguments, int input, int output, int log, pid_t* child) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (log >= 0) posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own: Ctrl+C on the terminal is ours to handle, and a
  // recording stopped half way must not be finished off by ffmpeg.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int spawned = ::posix_spawnp(child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

class VideoRecorder : public MachineObserver {
 public:
  VideoRecorder(std::string file, VideoGeometry geometry, VideoRate rate, const PresenterOptions& options)
      : file_(std::move(file)), geometry_(geometry), rate_(rate),
        progress_("recording " + file_, options.expectedFrames, ::isatty(STDERR_FILENO) == 1),
        program_(options.program), chapters_(options.chapters), expectedFrames_(options.expectedFrames) {}

  ~VideoRecorder() override { Close(1); }

  bool Start(const VideoFormat& format, std::string* error) {
    format_ = format;
    if (!ClaimWorkingFile(&absolute_, error)) return false;
    // ffmpeg's own messages, kept to quote if it fails; a file in memory,
    // so nothing is left behind.
    log_ = ::memfd_create("ffmpeg-messages", MFD_CLOEXEC);
    if (EncodesVp9(format)) return StartLanes(error);
    int output = -1;
    if (format.constantRate && (output = OpenStreamFile(&stream_, error)) < 0) {
      Discard();
      return false;
    }
    // The tags and chapters go with the container: with the repeats spliced
    // in, the second ffmpeg's.
    const std::string metadataPath = format.constantRate ? "" : WriteMetadata();
    const int spawned = SpawnFedFfmpeg(format.constantRate
                                           ? FfmpegStreamArguments(format, geometry_)
                                           : FfmpegArguments(format, geometry_, absolute_, metadataPath),
                                       output, &child_, &pipe_);
    if (output >= 0) ::close(output);
    if (spawned != 0) {
      *error = StartFailure(spawned);
      Discard();
      return false;
    }
    return true;
  }

  static std::string StartFailure(int spawned) {
    return spawned == ENOENT ? "cannot record: the ffmpeg program was not found; install ffmpeg to use --record"
                             : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
  }

  // VP9: its encoders, each writing its chunks to a stream file of its own;
  // the container comes after the join. The first starts now, to find out
  // whether ffmpeg can be started at all; each other one with its first
  // chunk, so a short clip starts no more than it needs.
  bool StartLanes(std::string* error) {
    for (int i = EncoderCount(); i > 0; --i) lanes_.push_back(std::make_unique<EncoderLane>());
    if (!StartLane(lanes_.front().get(), error)) {
      lanes_.clear();
      Discard();
      return false;
    }
    lanesOpen_ = true;
    return true;
  }

  bool StartLane(EncoderLane* lane, std::string* error) {
    const int output = OpenStreamFile(&lane->stream, error);
    if (output < 0) return false;
    const int spawned = SpawnFedFfmpeg(FfmpegStreamArguments(format_, geometry_), output, &lane->child, &lane->pipe);
    ::close(output);
    if (spawned != 0) {
      *error = StartFailure(spawned);
      return false;
    }
    lane->feeder = std::thread([this, lane] { Feed(lane); });
    return true;
  }

  // An ffmpeg started with `arguments` that the program feeds through
  // *pipe, its standard output into `output` (if >= 0) and the metadata
  // file, if any, given to it; 0, or the error that kept it from starting.
  int SpawnFedFfmpeg(const std::vector<std::string>& arguments, int output, pid_t* child, int* pipe) {
    int pipeEnds[2];
    int spawned = ::pipe2(pipeEnds, O_CLOEXEC) == 0 ? 0 : errno;
    if (spawned == 0) {
      spawned = SpawnFfmpeg(arguments, pipeEnds[0], output, log_, child);
      ::close(pipeEnds[0]);
      if (spawned != 0) ::close(pipeEnds[1]);
    }
    if (metadata_ >= 0) ::close(metadata_);
    metadata_ = -1;
    if (spawned != 0) {
      *child = -1;
      return spawned;
    }
    *pipe = pipeEnds[1];
    WatchRecording(*child, partial_);
    // Room for several frames, so the two processes trade whole frames
    // instead of waking each other for every 64 KiB.
    ::fcntl(*pipe, F_SETPIPE_SZ, kPipeBytes);
    // An ffmpeg that stops taking frames must not hold the program: the
    // writes wait with poll, which a stop ends.
    ::fcntl(*pipe, F_SETFL, ::fcntl(*pipe, F_GETFL) | O_NONBLOCK);
    return 0;
  }

  void OnRefresh(const Frame& frame) override {
    if (pipe_ < 0 && !lanesOpen_) return;
    if (refreshes_ == 0) firstFrame_ = frame.number;
    ++refreshes_;
    seconds_ = frame.seconds;
    progress_.Update(refreshes_, seconds_);
    lastNumber_ = frame.number;
    const bool changed = last_->TakeIfChanged(frame);
    if (rate_.frames <= 0) {
      // At the refresh rate only a changed picture is sent; the one before
      // it lasts until then.
      if (changed && lanesOpen_) {
        Deal(*last_, frame.number - firstFrame_);
      } else if (changed) {
        makeImage_(frame, geometry_, &image_);
        Send(image_, frame.number - firstFrame_);
      }
      return;
    }
    // At a constant rate too only a changed picture is sent, at the first
    // video frame that shows it; the splice repeats it until the next. A
    // refresh that no video frame shows is passed over; the next one that
    // has a frame shows the newest picture, which is this refresh's own.
    pending_ = pending_ || changed;
    const int64_t due = FirstVideoFrameOf(frame.number, firstFrame_, rate_);
    videoFrames_ = FirstVideoFrameOf(frame.number + 1, firstFrame_, rate_);
    if (!pending_ || videoFrames_ == due) return;
    pending_ = false;
    // Sent one behind, since a picture's length is known only when the next
    // one is due: the splice repeats each for exactly its length.
    if (lanesOpen_) {
      if (heldTick_ >= 0) Deal(*held_, heldTick_, due);
      *held_ = *last_;
    } else {
      if (heldTick_ >= 0) Send(image_, heldTick_, due);
      makeImage_(frame, geometry_, &image_);
    }
    heldTick_ = due;
  }

  bool Finish(const ShowEnd& end) override { return Close(end.status); }

  void UseCrtLook() { makeImage_ = CrtVideoFrameYuv; }

 private:
  // The video is made under a working name of its own beside the file, and
  // takes the file's name only when it is finished. Claimed before ffmpeg
  // starts, which proves the folder can be written; *absolute is its path
  // for ffmpeg.
  bool ClaimWorkingFile(std::string* absolute, std::string* error) {
    struct stat st {};
    if (::stat(file_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      *error = "cannot record to " + file_ + ": it is a folder";
      return false;
    }
    const int claimed = CreateWorkingFile(file_, &partial_);
    if (claimed < 0) {
      *error = "cannot record to " + file_ + ": " + std::strerror(errno);
      return false;
    }
    ::close(claimed);
    partialExists_ = true;
    std::error_code failed;
    *absolute = std::filesystem::absolute(partial_, failed).string();
    if (failed) {
      *error = "cannot record to " + file_ + ": " + failed.message();
      Discard();
      return false;
    }
    return true;
  }

  // The encoder's raw stream, in a working file of its own beside the
  // video: ffmpeg writes it through the descriptor returned, the splice
  // reads it back through stream_. Its name goes at once, so nothing is
  // left of it however the program ends.
  int OpenStreamFile(int* stream, std::string* error) {
    std::string name;
    const int written = CreateWorkingFile(file_, &name);
    if (written < 0) {
      *error = "cannot record to " + file_ + ": " + std::strerror(errno);
      return -1;
    }
    *stream = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int failed = errno;
    struct stat a {
    }, b{};
    // The very file created, not one put in its place in between.
    if (*stream >= 0 && ::fstat(written, &a) == 0 && ::fstat(*stream, &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino) {
      ::unlink(name.c_str());
      return written;
    }
    *error = "cannot record to " + file_ + ": " +
             (*stream < 0 ? std::strerror(failed) : name + " was replaced while it was opened");
    ::close(written);
    return -1;
  }

  // The tags and chapters, read by ffmpeg from a file in memory that it
  // inherits (the only descriptor without close-on-exec); the path it
  // reads them at, "" if there are none.
  std::string WriteMetadata() {
    metadata_ = ::memfd_create("ffmpeg-metadata", 0);
    if (metadata_ < 0) return "";
    const std::string text = RecordingMetadata(program_, chapters_,
                                               (expectedFrames_ * kRefreshDots * 1000000 + kDotClock / 2) / kDotClock);
    if (::pwrite(metadata_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return "";
    return "/dev/fd/" + std::to_string(metadata_);
  }

  bool Close(int status) {
    if (finished_) return failure_.empty();
    finished_ = true;
    if (child_ < 0 && lanes_.empty()) return true;
    // A signal while the file is finished is a stop like any other: a video
    // it cut short is not one to keep.
    bool abandoned = status != 0 || StopSignal() != 0;
    const auto deadline = Clock::now() + kFinishLimit;
    if (!abandoned && (pipe_ >= 0 || lanesOpen_)) {
      finishBy_ = deadline;
      if (rate_.frames <= 0 && sentTick_ >= 0 && sentTick_ < lastNumber_ - firstFrame_) {
        // The last picture once more at the last refresh, so that it is shown
        // for its whole time and the video ends where the show did.
        if (lanesOpen_) {
          Deal(*last_, lastNumber_ - firstFrame_);
        } else {
          Send(image_, lastNumber_ - firstFrame_);
        }
      }
      // At a constant rate the last picture lasts to the end of the last refresh.
      if (rate_.frames > 0 && heldTick_ >= 0 && lanesOpen_) Deal(*held_, heldTick_, videoFrames_);
      if (rate_.frames > 0 && heldTick_ >= 0 && pipe_ >= 0) Send(image_, heldTick_, videoFrames_);
    }
    abandoned = abandoned || stopped_ || StopSignal() != 0;
    if (lanes_.empty()) {
      EndChild(&child_, &pipe_, deadline, "of the show's end", &abandoned);
    } else {
      EndLanes(deadline, &abandoned);
    }
    if ((format_.constantRate || !lanes_.empty()) && failure_.empty() && !abandoned) Mux(&abandoned);
    // An ffmpeg that ends well having written nothing (one that took no
    // frames of a short video, all of which fitted in the pipe) made no video.
    struct stat written {};
    if (failure_.empty() && !abandoned && ::stat(partial_.c_str(), &written) == 0 && written.st_size == 0)
      failure_ = "ffmpeg wrote no video";
    if (failure_.empty() && !abandoned && ::rename(partial_.c_str(), file_.c_str()) != 0) {
      failure_ = "cannot rename " + partial_ + " to " + file_ + ": " + std::strerror(errno);
    }
    const bool complete = failure_.empty() && !abandoned;
    progress_.Done(refreshes_, seconds_, complete);
    if (complete) {
      partialExists_ = false;
      const int64_t frames = rate_.frames > 0 ? videoFrames_ : frames_;
      ReportToUser(Formatted("recorded %lld frames (%.2f s) to %s", static_cast<long long>(frames),
                             static_cast<double>(Length()) / 1e6, file_.c_str()));
    } else if (!failure_.empty()) {
      if (!failureSaid_) ReportToUser(FailureMessage());
      const std::string log = log_ >= 0 ? ReadTail(log_) : "";
      if (!log.empty()) std::fprintf(stderr, "ffmpeg said:\n%s\n", log.c_str());
    } else {
      ReportToUser(Formatted("recording stopped before the end; %s was not written", file_.c_str()));
    }
    Discard();
    return failure_.empty();
  }

  // Ends the ffmpeg at work, its input closed. Stopped (*abandoned), it is
  // killed; else it has until `deadline` to finish (`since` says from when,
  // for the failure), or a stop that comes first.
  void EndChild(pid_t* child, int* pipe, Clock::time_point deadline, const char* since, bool* abandoned) {
    if (*pipe >= 0) ::close(*pipe);
    *pipe = -1;
    if (*child < 0) return;
    // Stopped before the end: the video is abandoned, not completed. (An
    // ffmpeg that failed is left to end by itself, to tell how.)
    bool killed = *abandoned && failure_.empty();
    if (killed) ::kill(*child, SIGKILL);
    ChildEnd end = WaitForChild(*child, killed ? Clock::now() + kKilledLimit : deadline, !killed);
    if (!end.status) {
      // Still at work when a stop came, or when it should long have finished.
      if (end.stopped) {
        *abandoned = true;
      } else if (failure_.empty()) {
        failure_ = "ffmpeg did not finish the video within " + std::to_string(kFinishLimit.count()) + " s " + since;
      }
      ::kill(*child, SIGKILL);
      killed = true;
      end = WaitForChild(*child, Clock::now() + kKilledLimit, false);
    }
    ForgetRecording(*child);
    *child = -1;
    const int waitStatus = end.status.value_or(0);
    const bool encoded = end.status && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
    if (!encoded && !killed && end.status) {
      const std::string how = WIFSIGNALED(waitStatus)
                                  ? std::string("ffmpeg was killed: ") + ::strsignal(WTERMSIG(waitStatus))
                                  : "ffmpeg failed with status " + std::to_string(WEXITSTATUS(waitStatus));
      failure_ = failure_.empty() ? how : failure_ + " (" + how + ")";
    }
  }

  // A stream file as written, mapped; nullopt (and the failure said) if
  // there is none. The caller unmaps it.
  std::optional<std::span<const uint8_t>> MapStream(int stream) {
    struct stat st {};
    if (::fstat(stream, &st) != 0 || st.st_size <= 0) {
      failure_ = "ffmpeg encoded no video";
      return std::nullopt;
    }
    const auto size = static_cast<size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, stream, 0);
    if (mapped == MAP_FAILED) {
      failure_ = std::string("reading the encoded video: ") + std::strerror(errno);
      return std::nullopt;
    }
    return std::span<const uint8_t>(static_cast<const uint8_t*>(mapped), size);
  }

  // The encoders' streams as one, their chunks in the show's order.
  bool JoinLanes(std::vector<uint8_t>* joined) {
    std::vector<std::span<const uint8_t>> streams;
    for (const std::unique_ptr<EncoderLane>& lane : lanes_) {
      // An encoder dealt no chunk (a short clip) wrote nothing.
      if (lane->chunks == 0) break;
      const std::optional<std::span<const uint8_t>> mapped = MapStream(lane->stream);
      if (!mapped) break;
      streams.push_back(*mapped);
    }
    std::string why;
    const bool whole = failure_.empty() && JoinIvfChunks(streams, chunks_, joined, &why);
    for (const std::span<const uint8_t> stream : streams) ::munmap(const_cast<uint8_t*>(stream.data()), stream.size());
    if (!whole && failure_.empty()) failure_ = "the encoders' chunks cannot be joined: " + why;
    return whole;
  }

  // The encoded stream (with its repeats spliced in at a constant rate) put
  // into the video's container by a second ffmpeg, which writes the
  // working file.
  void Mux(bool* abandoned) {
    std::vector<uint8_t> joined;
    std::optional<std::span<const uint8_t>> mapped;
    if (!lanes_.empty() && !JoinLanes(&joined)) return;
    if (lanes_.empty() && !(mapped = MapStream(stream_))) return;
    const std::span<const uint8_t> encoded = mapped ? *mapped : std::span<const uint8_t>(joined);
    const auto unmap = [&] {
      if (mapped) ::munmap(const_cast<uint8_t*>(mapped->data()), mapped->size());
    };
    const std::string metadataPath = WriteMetadata();
    const int spawned = SpawnFedFfmpeg(FfmpegMuxArguments(format_, geometry_, absolute_, metadataPath), -1, &child_,
                                       &pipe_);
    if (spawned != 0) {
      failure_ = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
      unmap();
      return;
    }
    // ffmpeg only copies the stream, so it keeps taking it: the bound is on
    // a wait for it to take the next piece, however long the video.
    int writeError = 0;
    const auto write = [&](std::span<const uint8_t> piece) {
      if (StopDue()) {
        writeError = EINTR;
        return false;
      }
      if (WriteAllUnlessStopped(pipe_, piece.data(), piece.size(), Clock::now() + kFinishLimit)) return true;
      writeError = errno;
      return false;
    };
    std::string refused;
    const auto splice = EncodesVp9(format_) ? SpliceVp9Repeats : SpliceRepeats;
    bool spliced = true;
    if (format_.constantRate) {
      spliced = splice(encoded, holds_, write, &refused);
    } else {
      // At the show's own times the frames go as they are, in large pieces.
      constexpr size_t kPiece = size_t{1} << 20;
      for (size_t at = 0; spliced && at < encoded.size(); at += kPiece)
        spliced = write(encoded.subspan(at, std::min(kPiece, encoded.size() - at)));
    }
    unmap();
    if (!spliced && !refused.empty()) {
      failure_ = "the encoded video cannot be made constant-rate: " + refused;
    } else if (!spliced && writeError == EINTR) {
      *abandoned = true;
    } else if (!spliced) {
      failure_ = writeError == EPIPE ? std::string("ffmpeg stopped taking the video")
                 : writeError == ETIMEDOUT
                     ? "ffmpeg did not take the video for " + std::to_string(kFinishLimit.count()) + " s"
                     : std::string("writing to ffmpeg: ") + std::strerror(writeError);
    }
    *abandoned = *abandoned || StopSignal() != 0;
    EndChild(&child_, &pipe_, Clock::now() + kFinishLimit, "of the encoding's end", abandoned);
  }

  // The video's length in microseconds, from the times its frames carry:
  // the last one sent lasts one refresh, or at a constant rate to the end.
  int64_t Length() const {
    if (sentTick_ < 0) return 0;
    return rate_.frames > 0 ? Microseconds(videoFrames_) : Microseconds(sentTick_ + 1);
  }

  // A tick's time: refreshes, or video frames at a constant rate.
  int64_t Microseconds(int64_t tick) const {
    const VideoRate r = TickRate();
    return static_cast<int64_t>((static_cast<__int128>(tick) * r.seconds * 1000000 + r.frames / 2) / r.frames);
  }

  // Ticks a second: video frames at a constant rate, else refreshes.
  VideoRate TickRate() const { return rate_.frames > 0 ? rate_ : VideoRate{kDotClock, kRefreshDots}; }

  // VP9: kChunkSpacingSeconds in ticks, how far apart an encoder's chunks
  // begin in its own time.
  int64_t ChunkSpacing() const {
    const VideoRate r = TickRate();
    return (kChunkSpacingSeconds * r.frames + r.seconds - 1) / r.seconds;
  }

  std::string FailureMessage() const { return "recording failed: " + failure_ + "; " + file_ + " was not written"; }

  // A converted picture, shown from `tick` on (refreshes since the first
  // one recorded, or video frames at a constant rate) until `endTick` if
  // given, else until the next one sent.
  void Send(const std::vector<uint8_t>& image, int64_t tick, int64_t endTick = -1) {
    const int64_t microseconds = Microseconds(tick);
    const FrameTimes times{microseconds, endTick < 0 ? -1 : Microseconds(endTick) - microseconds};
    if (!WriteFrame(pipe_, sentTick_ < 0, times, image, finishBy_)) {
      const int error = errno;
      ::close(pipe_);
      pipe_ = -1;
      WritingFailed(error);
      return;
    }
    Sent(tick, endTick);
  }

  // A converted picture and its times to `pipe`, the stream's own header
  // before the first; false with errno as WriteAllUnlessStopped leaves it.
  bool WriteFrame(int pipe, bool first, FrameTimes times, const std::vector<uint8_t>& image,
                  WaitDeadline deadline) const {
    std::vector<uint8_t> header;
    if (first) header = MatroskaStreamHeader(geometry_.width, geometry_.height, geometry_.fullChroma);
    const std::vector<uint8_t> frameHeader = MatroskaFrameHeader(times.micros, image.size(), times.durationMicros);
    header.insert(header.end(), frameHeader.begin(), frameHeader.end());
    return WriteAllUnlessStopped(pipe, header.data(), header.size(), deadline) &&
           WriteAllUnlessStopped(pipe, image.data(), image.size(), deadline);
  }

  void Sent(int64_t tick, int64_t endTick) {
    sentTick_ = tick;
    if (endTick >= 0) holds_.push_back(endTick - tick);
    ++frames_;
  }

  // A picture that ffmpeg did not take ends the recording: stopped, or failed.
  void WritingFailed(int error) {
    // Stopped while ffmpeg did not take the frame: the stop ends the show.
    if (error == EINTR) {
      stopped_ = true;
      return;
    }
    Fail(WriteFailure(error));
  }

  // The recording failed while the show runs: no point in running a show
  // nobody will see.
  void Fail(const std::string& why) {
    failure_ = why;
    failureSaid_ = true;
    EndShowForFailedOutput(FailureMessage());
  }

  static std::string WriteFailure(int error) {
    return error == EPIPE       ? "ffmpeg stopped taking frames"
           : error == ETIMEDOUT ? "ffmpeg did not take the last frame within " + std::to_string(kFinishLimit.count()) +
                                      " s of the show's end"
                                : std::string("writing to ffmpeg: ") + std::strerror(error);
  }

  // VP9: a changed picture dealt to the encoder of its chunk, shown from
  // `tick` on (until `endTick` if given). A chunk ends after
  // kChunkPictures, and at a constant rate also where a key frame is due.
  void Deal(const FrameCopy& picture, int64_t tick, int64_t endTick = -1) {
    if (LaneFailed()) return;
    const bool keyDue = rate_.frames > 0 && tick >= nextKeyTick_;
    const int64_t spacing = ChunkSpacing();
    if (chunks_.empty() || chunks_.back().pictures == kChunkPictures || keyDue ||
        tick - chunks_.back().start >= spacing / 4) {
      const int encoder = static_cast<int>(chunks_.size() % lanes_.size());
      EncoderLane& next = *lanes_[static_cast<size_t>(encoder)];
      std::string error;
      if (next.child < 0 && !StartLane(&next, &error)) {
        lanesOpen_ = false;
        Fail(error);
        return;
      }
      chunks_.push_back({encoder, 0, next.chunks++ * spacing, tick});
      if (rate_.frames > 0) nextKeyTick_ = KeyFrameDueAfter(tick);
    }
    IvfChunk& chunk = chunks_.back();
    ++chunk.pictures;
    EncoderLane& lane = *lanes_[static_cast<size_t>(chunk.encoder)];
    const int64_t local = chunk.localStart + (tick - chunk.start);
    LanePicture sent{
        std::make_unique<FrameCopy>(picture),
        {Microseconds(local), endTick < 0 ? -1 : Microseconds(local + (endTick - tick)) - Microseconds(local)}};
    bool late = false;
    {
      std::unique_lock lock(lane.mutex);
      // A chunk's pictures wait at most: the show runs ahead of the
      // encoders by that much, and the memory it takes stays bounded.
      const auto room = [&] { return lane.waiting.size() < static_cast<size_t>(kChunkPictures) || lane.error != 0; };
      if (finishBy_) {
        late = !lane.changed.wait_until(lock, *finishBy_, room);
      } else {
        lane.changed.wait(lock, room);
      }
      if (late) {
        lane.error = ETIMEDOUT;
      } else if (lane.error == 0) {
        lane.waiting.push_back(std::move(sent));
      }
    }
    lane.changed.notify_all();
    if (LaneFailed()) return;
    Sent(tick, endTick);
  }

  // At a constant rate, the video frame at or after the next 10 s of
  // video from `tick` on, where the next key frame is due: an editor
  // seeks by key frames, and a still picture is one long frame.
  int64_t KeyFrameDueAfter(int64_t tick) const {
    const __int128 perTen = static_cast<__int128>(10) * rate_.frames;  // video frames in 10 s, times rate_.seconds
    const __int128 tens = static_cast<__int128>(tick) * rate_.seconds / perTen + 1;
    return static_cast<int64_t>((tens * perTen + rate_.seconds - 1) / rate_.seconds);
  }

  // Whether an encoder's feeder failed; the first failure found ends the
  // recording as a failed write does.
  bool LaneFailed() {
    if (!lanesOpen_) return true;
    for (const std::unique_ptr<EncoderLane>& lane : lanes_) {
      int error = 0;
      {
        std::lock_guard lock(lane->mutex);
        error = lane->error;
      }
      if (error != 0) {
        lanesOpen_ = false;
        WritingFailed(error);
        return true;
      }
    }
    return false;
  }

  // An encoder's feeder: each picture dealt to it converted and written to
  // its ffmpeg, which may take its time; the show does not wait for it.
  void Feed(EncoderLane* lane) {
    std::vector<uint8_t> image;
    bool first = true;
    for (;;) {
      LanePicture next;
      WaitDeadline deadline;
      {
        std::unique_lock lock(lane->mutex);
        lane->changed.wait(lock, [&] { return !lane->waiting.empty() || lane->closing; });
        if (lane->waiting.empty()) break;
        next = std::move(lane->waiting.front());
        lane->waiting.pop_front();
        deadline = lane->finishBy;
      }
      lane->changed.notify_all();
      makeImage_(next.picture->View(), geometry_, &image);
      const bool written = WriteFrame(lane->pipe, first, next.times, image, deadline);
      first = false;
      if (!written) {
        const int error = errno;
        std::lock_guard lock(lane->mutex);
        lane->error = error;
        lane->waiting.clear();
        break;
      }
    }
    {
      std::lock_guard lock(lane->mutex);
      lane->done = true;
    }
    lane->changed.notify_all();
  }

  // The encoders given their last pictures by `deadline` (none if
  // abandoned), their feeders ended, and their ffmpegs.
  void EndLanes(Clock::time_point deadline, bool* abandoned) {
    lanesOpen_ = false;
    for (const std::unique_ptr<EncoderLane>& lane : lanes_) {
      {
        std::lock_guard lock(lane->mutex);
        lane->closing = true;
        lane->finishBy = deadline;
        if (*abandoned) lane->waiting.clear();
      }
      lane->changed.notify_all();
    }
    // A feeder held up by its ffmpeg past the deadline (or at all, when
    // abandoned) is set free by the ffmpeg's end: its write then fails.
    bool late = false;
    for (const std::unique_ptr<EncoderLane>& lane : lanes_) {
      if (!lane->feeder.joinable()) continue;
      std::unique_lock lock(lane->mutex);
      if (!*abandoned && !lane->changed.wait_until(lock, deadline, [&] { return lane->done; })) late = true;
    }
    if (late && failure_.empty()) failure_ = WriteFailure(ETIMEDOUT);
    if (*abandoned || late)
      for (const std::unique_ptr<EncoderLane>& lane : lanes_)
        if (lane->child > 0) ::kill(lane->child, SIGKILL);
    for (const std::unique_ptr<EncoderLane>& lane : lanes_) {
      if (lane->feeder.joinable()) lane->feeder.join();
      if (lane->error == EINTR) *abandoned = true;
      if (lane->error != 0 && lane->error != EINTR && failure_.empty()) failure_ = WriteFailure(lane->error);
    }
    *abandoned = *abandoned || stopped_ || StopSignal() != 0;
    for (const std::unique_ptr<EncoderLane>& lane : lanes_)
      EndChild(&lane->child, &lane->pipe, deadline, "of the show's end", abandoned);
  }

  // Nothing half written keeps a name that looks finished.
  void Discard() {
    if (partialExists_) ::unlink(partial_.c_str());
    partialExists_ = false;
    if (log_ >= 0) ::close(log_);
    log_ = -1;
    if (stream_ >= 0) ::close(stream_);
    stream_ = -1;
    for (const std::unique_ptr<EncoderLane>& lane : lanes_) {
      if (lane->stream >= 0) ::close(lane->stream);
      lane->stream = -1;
    }
  }

  std::string file_;
  std::string partial_;
  std::string absolute_;  // the working file's path, for ffmpeg
  VideoFormat format_;
  VideoGeometry geometry_;
  // How a frame becomes the video's picture: sharp, or in the CRT look.
  void (*makeImage_)(const Frame&, const VideoGeometry&, std::vector<uint8_t>*) = VideoFrameYuv;
  VideoRate rate_;
  ProgressBar progress_;
  pid_t child_ = -1;
  int pipe_ = -1;
  int log_ = -1;
  int metadata_ = -1;
  int stream_ = -1;  // the encoded stream, to read back for the splice
  std::string program_;
  std::vector<RecordChapter> chapters_;
  int64_t expectedFrames_ = 0;
  bool partialExists_ = false;
  bool finished_ = false;
  bool stopped_ = false;   // a stop came while ffmpeg would not take a frame
  WaitDeadline finishBy_;  // for the frame sent at the end
  std::string failure_;
  bool failureSaid_ = false;  // already on stderr
  int64_t frames_ = 0;        // video frames written
  int64_t refreshes_ = 0;     // refreshes received
  int64_t firstFrame_ = 0;
  int64_t lastNumber_ = -2;  // the last refresh received
  int64_t sentTick_ = -1;    // the time of the last frame sent
  // At a constant rate: the picture converted but not yet sent, and when
  // it is due; whether a newer picture waits for a video frame to show it;
  // the video frames due so far.
  int64_t heldTick_ = -1;
  bool pending_ = false;
  std::vector<int64_t> holds_;  // how many video frames each picture sent lasts
  int64_t videoFrames_ = 0;
  double seconds_ = 0;
  std::vector<uint8_t> image_;  // the last picture converted
  std::unique_ptr<FrameCopy> last_ = std::make_unique<FrameCopy>();
  // VP9: its encoders, while pictures go to them; the chunks dealt out; at
  // a constant rate the picture held back and when a key frame is next due.
  std::vector<std::unique_ptr<EncoderLane>> lanes_;
  bool lanesOpen_ = false;
  std::vector<IvfChunk> chunks_;
  std::unique_ptr<FrameCopy> held_ = std::make_unique<FrameCopy>();
  int64_t nextKeyTick_ = 0;
};

}  // namespace

std::optional<VideoFormat> VideoFormatFor(const std::string& file, int scale, bool lossless) {
  const std::string_view extension = RecordExtension(file);
  if (lossless) {
    // Every pixel's Y'CbCr kept exactly, each with its own colour: H.264's
    // lossless mode (High 4:4:4 Predictive), whose frames that repeat or
    // change little cost next to nothing, in .mkv and .mp4; VP9's in .webm.
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "veryfast", "-qp",
                                           "0",    "-bf",     "0",       "-pix_fmt", "yuv444p"};
    if (extension == ".mkv") return VideoFormat{"matroska", h264, {}};
    if (extension == ".mp4") return VideoFormat{"mp4", h264, {"-movflags", "+faststart"}};
    if (extension == ".webm")
      return VideoFormat{"webm",
                         {"-c:v", "libvpx-vp9", "-lossless", "1", "-deadline", "realtime", "-cpu-used", "8", "-row-mt",
                          "1", "-threads", "4", "-pix_fmt", "yuv444p"},
                         {}};
    return std::nullopt;
  }
  // H.264 in 4:2:0 plays everywhere; a fast preset keeps a recording well
  // ahead of real time, and a low CRF keeps the sharp pixel edges. Chosen
  // by measurement (size, PSNR against the lossless picture, CPU; the
  // README's table): at twice the size veryfast at CRF 18 halves the file
  // superfast gave for a fifth more time; from three times the size on
  // (and at any size given), where time grows with the pixels, ultrafast
  // at CRF 20 takes a sixth to a third less than superfast did, still above
  // 53 dB. No B-frames: with frames only where the picture changes,
  // reordered ones would upset MP4's timing. At the native 320x200 every
  // pixel keeps its own colour (4:4:4): one colour for each 2x2 would wash
  // the thin letters of the farewell's dark-blue line into the black.
  const char* chroma = scale > 1 ? "yuv420p" : "yuv444p";
  const char* preset = scale == 1 ? "veryfast" : scale == 2 ? "veryfast" : "ultrafast";
  const char* crf = scale == 1 ? "16" : scale == 2 ? "18" : "20";
  std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", preset, "-crf", crf, "-bf", "0", "-pix_fmt", chroma};
  // At 320x200 in 4:4:4 x264's look at partitions smaller than a macroblock
  // costs a sixth of the time for a tenth of the file (0.2 dB): a recording
  // at the native size takes no longer than one in 4:2:0 did.
  if (scale == 1) h264.insert(h264.end(), {"-x264-params", "partitions=none"});
  if (extension == ".mkv") return VideoFormat{"matroska", h264, {}};
  // The index up front, so a browser can start playing before the end arrives.
  if (extension == ".mp4") return VideoFormat{"mp4", h264, {"-movflags", "+faststart"}};
  if (extension == ".webm") {
    // VP9 at its fastest setting; a frame this small gains from only a few threads.
    return VideoFormat{"webm",
                       {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-threads",
                        "4", "-crf", "30", "-b:v", "0", "-pix_fmt", chroma},
                       {}};
  }
  return std::nullopt;
}

std::string VideoFrameRate() { return std::to_string(kDotClockHz) + "/" + std::to_string(kDotsPerRefresh); }

std::string RecordingMetadata(const std::string& program, const std::vector<RecordChapter>& chapters,
                              int64_t endMicros) {
  std::string text = ";FFMETADATA1\ntitle=Tarnwick 2D\nartist=Morvex\ncomment=" + program + "\n";
  auto micros = [](int64_t frame) { return (frame * kRefreshDots * 1000000 + kDotClock / 2) / kDotClock; };
  for (size_t i = 0; i < chapters.size(); ++i) {
    const int64_t end = i + 1 < chapters.size() ? micros(chapters[i + 1].frame) : endMicros;
    text += "[CHAPTER]\nTIMEBASE=1/1000000\nSTART=" + std::to_string(micros(chapters[i].frame)) +
            "\nEND=" + std::to_string(end) + "\ntitle=" + chapters[i].name + "\n";
  }
  return text;
}

bool EncodesVp9(const VideoFormat& format) {
  return std::find(format.encoder.begin(), format.encoder.end(), "libvpx-vp9") != format.encoder.end();
}

namespace {
// A frame's length at `rate` ("60", "25175000/359200") as ffmpeg takes a time base.
std::string FrameTime(const std::string& rate) {
  const size_t slash = rate.find('/');
  return slash == std::string::npos ? "1/" + rate : rate.substr(slash + 1) + "/" + rate.substr(0, slash);
}

// x264 takes one -x264-params: more are added to the one there is.
void AddX264Params(std::vector<std::string>* args, const std::string& params) {
  const auto given = std::find(args->begin(), args->end(), "-x264-params");
  if (given != args->end() && given + 1 != args->end()) {
    *(given + 1) += ":" + params;
  } else {
    args->insert(args->end(), {"-x264-params", params});
  }
}

// BT.709, studio range, as every frame is converted.
void AddColourTags(std::vector<std::string>* args) {
  args->insert(args->end(),
               {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});
}

// A 320x200 frame was shown 4:3 on the monitor: tell the player so. Any
// other frame has square pixels, its shape its size.
std::string Aspect(const VideoGeometry& g) {
  const bool fourThree = g.scale == 1 && !g.squarePixels && !g.sized;
  return fourThree ? std::string("4:3") : std::to_string(g.width) + ":" + std::to_string(g.height);
}
}  // namespace

std::vector<std::string> FfmpegArguments(const VideoFormat& format, const VideoGeometry& g,
                                         const std::string& outputPath, const std::string& metadataPath) {
  // The frames arrive as Y'CbCr at their final size, each with its time.
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error",
                                   "-y",     "-f",           "matroska", "-i",        "pipe:0"};
  // The tags and chapters from a file of their own, the video from the pipe.
  if (!metadataPath.empty())
    args.insert(args.end(),
                {"-f", "ffmetadata", "-i", metadataPath, "-map", "0:v", "-map_metadata", "1", "-map_chapters", "1"});
  args.insert(args.end(), format.encoder.begin(), format.encoder.end());
  // Every frame keeps its time, counted in frames of the rate, so a picture
  // that holds is one frame shown for as long as it holds.
  args.insert(args.end(),
              {"-fps_mode", "passthrough", "-enc_time_base", FrameTime(format.frameRate), "-r", format.frameRate});
  // MP4 then counts in 1/125875 s, so that every refresh falls on a whole tick.
  if (format.muxer == "mp4" && format.frameRate == VideoFrameRate())
    args.insert(args.end(), {"-video_track_timescale", "125875"});
  AddColourTags(&args);
  // The pixel shape by -aspect: the frames arrive at their final size, and
  // only the container has to say how wide a pixel is.
  args.insert(args.end(), {"-aspect", Aspect(g)});
  args.insert(args.end(), format.muxerOptions.begin(), format.muxerOptions.end());
  args.insert(args.end(), {"-f", format.muxer, "file:" + outputPath});
  return args;
}

std::vector<std::string> FfmpegStreamArguments(const VideoFormat& format, const VideoGeometry& g) {
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error",
                                   "-f",     "matroska",     "-i",       "pipe:0"};
  args.insert(args.end(), format.encoder.begin(), format.encoder.end());
  const bool vp9 = EncodesVp9(format);
  if (vp9) {
    // No look-ahead, so no hidden alternate reference frames: every packet
    // is one shown frame, stored in a slot that a repeat can show again.
    // (At the realtime deadline libvpx uses none anyway; said, not assumed.)
    args.insert(args.end(), {"-auto-alt-ref", "0", "-lag-in-frames", "0"});
    // One of several encoders, each given chunks of the pictures far apart
    // in its own time: a key frame begins each, where the gap is.
    args.insert(args.end(), {"-force_key_frames", "expr:if(isnan(prev_forced_t),1,gte(t-prev_forced_t," +
                                                      std::to_string(kChunkSpacingSeconds / 2) + "))"});
  } else {
    // CAVLC, so that a slice of skipped macroblocks is one number; one
    // reference frame, so that a repeat spliced in as the newest reference
    // is the very picture the next frame was predicted from.
    AddX264Params(&args, "cabac=0:ref=1");
    // x264 counts its key frame interval in encoded frames, which a still
    // picture stretches; an editor seeks by key frames.
    args.insert(args.end(), {"-force_key_frames", "expr:gte(t,n_forced*10)"});
  }
  // Each picture exactly once, at its time on the rate's grid.
  args.insert(args.end(),
              {"-fps_mode", "passthrough", "-enc_time_base", FrameTime(format.frameRate), "-r", format.frameRate});
  // The colour tags and the pixel shape travel in an H.264 stream itself,
  // in VP9's only the matrix and range.
  AddColourTags(&args);
  args.insert(args.end(), {"-aspect", Aspect(g), "-f", vp9 ? "ivf" : "h264", "pipe:1"});
  return args;
}

std::vector<std::string> FfmpegMuxArguments(const VideoFormat& format, const VideoGeometry& g,
                                            const std::string& outputPath, const std::string& metadataPath) {
  const bool vp9 = EncodesVp9(format);
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  // A raw H.264 stream has no times: its frames are the rate's, one after
  // another. The spliced IVF numbers them so itself; the joined one at the
  // show's own times carries each frame's.
  if (vp9) {
    args.insert(args.end(), {"-f", "ivf"});
  } else {
    args.insert(args.end(), {"-f", "h264", "-framerate", format.frameRate});
  }
  // With a second input ffmpeg takes this one's packets through a queue,
  // and naps 10 ms whenever it is empty: with the few it holds by default
  // the copy took seconds.
  args.insert(args.end(), {"-thread_queue_size", "512", "-i", "pipe:0"});
  if (!metadataPath.empty())
    args.insert(args.end(),
                {"-f", "ffmetadata", "-i", metadataPath, "-map", "0:v", "-map_metadata", "1", "-map_chapters", "1"});
  args.insert(args.end(), {"-c:v", "copy"});
  if (!format.constantRate) {
    AddColourTags(&args);
    args.insert(args.end(), {"-aspect", Aspect(g)});
    args.insert(args.end(), format.muxerOptions.begin(), format.muxerOptions.end());
    args.insert(args.end(), {"-f", format.muxer, "file:" + outputPath});
    return args;
  }
  // ffmpeg's own times for it are counted in microseconds and drift off
  // the grid by a fraction of one a frame: frame N is given N / rate
  // exactly, in the container's ticks. MP4's are the rate's multiple of at
  // least 10,000 a second (125875 at the show's own, so that every refresh
  // falls on a whole tick), Matroska's milliseconds.
  const size_t slash = format.frameRate.find('/');
  const int64_t frames = std::stoll(format.frameRate.substr(0, slash));
  const int64_t seconds = slash == std::string::npos ? 1 : std::stoll(format.frameRate.substr(slash + 1));
  std::string times;
  if (format.muxer == "mp4") {
    int64_t scale = frames, ticks = seconds;
    for (; scale < 10000; scale *= 2) ticks *= 2;
    const std::string t = std::to_string(ticks);
    times = "setts=ts=N*" + t + ":duration=" + t + ":time_base=1/" + std::to_string(scale);
    args.insert(args.end(), {"-video_track_timescale", std::to_string(scale)});
  } else {
    const std::string perFrame = "*" + std::to_string(1000 * seconds) + "/" + std::to_string(frames) + ")";
    times = "setts=ts=round(N" + perFrame + ":duration=round((N+1)" + perFrame + "-round(N" + perFrame +
            ":time_base=1/1000";
  }
  args.insert(args.end(), {"-bsf:v", times});
  // VP9's frames carry the matrix and range, not the primaries and transfer
  // that the container says for them; IVF has no room for either.
  if (vp9) AddColourTags(&args);
  args.insert(args.end(), {"-aspect", Aspect(g)});
  args.insert(args.end(), format.muxerOptions.begin(), format.muxerOptions.end());
  args.insert(args.end(), {"-f", format.muxer, "file:" + outputPath});
  return args;
}

VideoRate VideoRateOf(int hz) {
  if (hz == 70) return {kDotClockHz, kDotsPerRefresh};
  return {hz > 0 ? hz : 0, 1};
}

std::string VideoRateText(VideoRate rate) {
  std::string text = std::to_string(rate.frames);
  if (rate.seconds != 1) {
    text += '/';
    text += std::to_string(rate.seconds);
  }
  return text;
}

int64_t FirstVideoFrameOf(int64_t frame, int64_t firstFrame, VideoRate rate) {
  if (rate.frames <= 0) return frame - firstFrame;
  // Video frame k is due at k / rate: counted exactly in machine time units.
  const __int128 units = static_cast<__int128>(frame - firstFrame) * kRefreshUnits * rate.frames;
  const __int128 perFrame = static_cast<__int128>(kUnitsPerSecond) * rate.seconds;
  return static_cast<int64_t>((units + perFrame - 1) / perFrame);
}

std::unique_ptr<MachineObserver> OpenVideoRecorder(const PresenterOptions& options, std::string* error) {
  // A clip to share is made in the program, exactly.
  if (IsAnimationFile(options.recordFile)) return OpenAnimationRecorder(options, error);
  const std::optional<VideoFormat> format = VideoFormatFor(options.recordFile, options.recordScale);
  if (!format) {
    *error = "cannot record to " + options.recordFile + ": " + RecordExtensionsNeeded();
    return nullptr;
  }
  if (options.recordScale < 1 || options.recordScale > kMaxRecordScale) {
    *error = "--record-scale must be a whole number from 1 to " + std::to_string(kMaxRecordScale);
    return nullptr;
  }
  // A size given is encoded as the larger scales are.
  VideoFormat stream = *VideoFormatFor(options.recordFile, options.recordWidth > 0 ? 3 : options.recordScale,
                                       options.recordLossless);
  const VideoRate rate = VideoRateOf(options.recordRate);
  if (rate.frames > 0) {
    stream.frameRate = VideoRateText(rate);
    stream.constantRate = true;
  }
  VideoGeometry geometry = options.recordWidth > 0
                               ? VideoGeometryForSize(options.recordWidth, options.recordHeight, options.squarePixels)
                               : VideoGeometryFor(options.recordScale, options.squarePixels);
  // As the format's -pix_fmt says.
  geometry.fullChroma = options.recordLossless || (options.recordWidth == 0 && options.recordScale == 1);
  auto recorder = std::make_unique<VideoRecorder>(options.recordFile, geometry, rate, options);
  if (options.look == PictureLook::Crt) recorder->UseCrtLook();
  if (!recorder->Start(stream, error)) return nullptr;
  return recorder;
}
