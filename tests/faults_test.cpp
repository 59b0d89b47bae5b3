// Faults from outside while the show plays: signals, a full disk, an encoder
// that dies, a window closed at the error report, midnight.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/keyboard/keyboard.h"
#include "machine/program_exit.h"
#include "machine/runtime/error_report.h"
#include "palette/picture_files.h"
#include "run_program.h"
#include "show/sections.h"
#include "test_machine.h"
#include "virtual_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
std::vector<std::string> TraceLines(const fs::path& trace) {
  std::vector<std::string> lines;
  std::stringstream s(ReadWholeFile(trace));
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> SectionsOf(const std::vector<std::string>& trace) {
  std::vector<std::string> names;
  const std::string mark = "{\"event\":\"section\",\"name\":\"";
  for (const std::string& line : trace)
    if (line.rfind(mark, 0) == 0) names.push_back(line.substr(mark.size(), line.find('"', mark.size()) - mark.size()));
  return names;
}

long long ExitFrameOf(const std::vector<std::string>& trace) {
  if (trace.empty() || trace.back().find("\"event\":\"exit\"") == std::string::npos) return -1;
  const size_t at = trace.back().find("\"frame\":");
  return std::stoll(trace.back().substr(at + 8));
}

// A PNG whose last chunk is IEND was written to its end.
int UnfinishedPngs(const fs::path& folder) {
  static const std::string kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
  int unfinished = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".png") continue;  // the concat list beside them
    const std::string bytes = ReadWholeFile(entry.path());
    if (bytes.size() < kEnd.size() || bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) != 0) ++unfinished;
  }
  return unfinished;
}

int PngCount(const fs::path& folder) {
  if (!fs::is_directory(folder)) return 0;
  return static_cast<int>(std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                                        [](const fs::directory_entry& e) { return e.path().extension() == ".png"; }));
}

bool ExitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// Asks an X window to close as a window manager's close button does (a
// WM_DELETE_WINDOW message). libX11 is loaded here, so the tests need not
// link against it.
bool CloseXWindow(const std::string& display, unsigned long window) {
  struct ClientMessage {
    int type;
    unsigned long serial;
    int sendEvent;
    void* display;
    unsigned long window;
    unsigned long messageType;
    int format;
    long data[5];
  };
  union Event {
    ClientMessage message;
    long pad[24];  // the size of Xlib's XEvent
  };
  void* x = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x == nullptr) return false;
  auto open = reinterpret_cast<void* (*)(const char*)>(::dlsym(x, "XOpenDisplay"));
  auto atom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(::dlsym(x, "XInternAtom"));
  auto send = reinterpret_cast<int (*)(void*, unsigned long, int, long, Event*)>(::dlsym(x, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(void*)>(::dlsym(x, "XFlush"));
  auto close = reinterpret_cast<int (*)(void*)>(::dlsym(x, "XCloseDisplay"));
  void* connection = open && atom && send && flush && close ? open(display.c_str()) : nullptr;
  if (connection == nullptr) {
    ::dlclose(x);
    return false;
  }
  Event event{};
  event.message.type = 33;  // ClientMessage
  event.message.display = connection;
  event.message.window = window;
  event.message.messageType = atom(connection, "WM_PROTOCOLS", 0);
  event.message.format = 32;
  event.message.data[0] = static_cast<long>(atom(connection, "WM_DELETE_WINDOW", 0));
  event.message.data[1] = 0;  // CurrentTime
  const bool sent = send(connection, window, 0, 0, &event) != 0;
  flush(connection);
  close(connection);
  ::dlclose(x);
  return sent;
}

ChildProcess::Options InFolder(const ShowFolder& folder) {
  ChildProcess::Options options;
  options.folder = folder.path;
  options.output = folder.path / "out.txt";
  options.errors = folder.path / "err.txt";
  return options;
}

// A shell script in the folder's bin/ as the ffmpeg first in PATH: the
// environment entry that puts it there. Each one started notes its process
// id in ffmpeg.pid; $last is the file it was asked to write.
std::string FakeFfmpeg(const ShowFolder& folder, const std::string& script) {
  fs::create_directory(folder.path / "bin");
  std::ofstream(folder.path / "bin" / "ffmpeg") << "#!/bin/sh\necho $$ >> ffmpeg.pid\nfor a; do last=${a#file:}; done\n"
                                                << script << "\n";
  fs::permissions(folder.path / "bin" / "ffmpeg", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  return "PATH=" + (folder.path / "bin").string() + ":" + (path ? path : "/usr/bin:/bin");
}

// Whether every fake ffmpeg has ended within the bound (or none started).
bool FakeFfmpegEnded(const ShowFolder& folder, std::chrono::milliseconds bound) {
  std::istringstream pids(ReadWholeFile(folder.path / "ffmpeg.pid"));
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (std::string pid; std::getline(pids, pid);)
    while (::kill(std::stoi(pid), 0) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  return true;
}

// The files in the folder whose names begin with `name`: a video, or its
// working file under any name.
std::vector<std::string> FilesNamed(const ShowFolder& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder.path))
    if (entry.path().filename().string().find(name) != std::string::npos) found.push_back(entry.path().filename());
  return found;
}
}  // namespace

TEST(Faults, SignalsEndTheShowPromptlyWithEverythingClosed) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::chrono::milliseconds after;
    int signal;
    const char* section;
  } cases[] = {
      {"Ctrl+C early", {}, 300ms, SIGINT, "opening"},
      {"kill in the fire", {"--from=fire"}, 1500ms, SIGTERM, "fire"},
      {"Ctrl+C at the farewell", {"--from=farewell"}, 1500ms, SIGINT, "farewell"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("signal");
    // Paced, so the signal comes while it plays.
    std::vector<std::string> argv = {TARNWICK_BINARY, "--display=none", "--real-time", "--trace=t.jsonl", "--frames=f"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildProcess program(argv, InFolder(folder));
    std::this_thread::sleep_for(c.after);
    ASSERT_TRUE(program.Running()) << ReadWholeFile(folder.path / "err.txt");
    program.Signal(c.signal);
    const auto sent = std::chrono::steady_clock::now();
    const auto status = program.Wait(5s);
    ASSERT_TRUE(status) << "still running after the signal";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
    EXPECT_TRUE(ExitedWith(status, 128 + c.signal)) << *status;

    const std::vector<std::string> trace = TraceLines(folder.path / "t.jsonl");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(SectionsOf(trace).back(), c.section);
    EXPECT_EQ(trace.back().rfind("{\"event\":\"exit\",\"status\":" + std::to_string(128 + c.signal) + ",", 0), 0u)
        << trace.back();
    EXPECT_GT(PngCount(folder.path / "f"), 0);
    EXPECT_EQ(UnfinishedPngs(folder.path / "f"), 0);
    // No list that would play part of the show as all of it, and a word on how far it got.
    EXPECT_FALSE(fs::exists(folder.path / "f" / "frames.ffconcat"));
    const std::string err = ReadWholeFile(folder.path / "err.txt");
    EXPECT_NE(err.find("tarnwick2d: frames stopped at "), std::string::npos) << err;
    EXPECT_NE(err.find(" of 103.52 s; f/frames.ffconcat was not written\n"), std::string::npos) << err;
    // A show stopped from outside does not leave the farewell behind.
    EXPECT_EQ(ReadWholeFile(folder.path / "out.txt"), "");
  }
}

TEST(Faults, FullDiskEndsTheRunWithAMessage) {
  // A file-size limit stands in for the full disk: writes past it fail.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
    const char* output = nullptr;  // standard output, when it is what fills up
    rlim_t limit = 16 * 1024;
  } cases[] = {
      {"frames", {"--frames=f"}, "could not write the PNG: File too large"},
      // Room for every picture (29 KB at most), not for the list of them all (81 KB).
      {"frames list", {"--frames=f"}, "cannot write f/frames.ffconcat: File too large", nullptr, 64 * 1024},
      {"trace", {"--trace=t.jsonl"}, "t.jsonl: could not write the trace: File too large"},
      {"farewell", {}, "cannot write the farewell: No space left on device", "/dev/full"},
      {"help", {"--help"}, "cannot write the help: No space left on device", "/dev/full"},
      {"version", {"--version"}, "cannot write the version: No space left on device", "/dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("full-disk");
    std::vector<std::string> argv = {TARNWICK_BINARY, "--fast", "--display=none"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildProcess::Options options = InFolder(folder);
    options.fileSizeLimit = c.limit;
    if (c.output) options.output = c.output;
    ChildProcess program(argv, options);
    const auto status = program.Wait(60s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(ExitedWith(status, 1)) << *status;
    const std::string err = ReadWholeFile(folder.path / "err.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // One line in the program's own form, not a library's words besides.
    EXPECT_EQ(err.rfind("tarnwick2d: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    if (!c.output) {
      EXPECT_EQ(ReadWholeFile(folder.path / "out.txt"), "");
    }
    if (fs::exists(folder.path / "f")) {
      // Some frames made it before the disk filled; the one that did not is
      // gone, and so is a list that did not fit: nothing else is left.
      EXPECT_GT(PngCount(folder.path / "f"), 1);
      EXPECT_EQ(UnfinishedPngs(folder.path / "f"), 0);
      for (const auto& entry : fs::directory_iterator(folder.path / "f"))
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    }
    if (fs::exists(folder.path / "t.jsonl")) {
      EXPECT_EQ(ExitFrameOf(TraceLines(folder.path / "t.jsonl")), -1) << "a cut trace must not look complete";
    }
  }
}

TEST(Faults, EncoderThatDiesLeavesNoVideo) {
  const struct {
    const char* name;
    const char* script;
    const char* message;
    const char* webmMessage = nullptr;  // where several VP9 encoders say it otherwise
  } cases[] = {
      {"exits at once", "exit 0", "ffmpeg stopped taking frames"},
      {"takes the frames and writes nothing", "cat >/dev/null", "ffmpeg wrote no video", "ffmpeg encoded no video"},
      {"dies mid-recording", "head -c 5000000 >/dev/null; kill -9 $$", "ffmpeg stopped taking frames"},
      // Takes everything and writes a file, yet reports failure.
      {"fails at the end", "cat >/dev/null; echo half > \"$last\"; exit 3", "ffmpeg failed with status 3"},
      // Takes everything, then never ends: the wait for it has a bound.
      {"never finishes the file", "cat >/dev/null; echo half > \"$last\"; exec sleep 600",
       "ffmpeg did not finish the video within 10 s of the show's end"},
  };
  for (const auto& c : cases)
    for (const std::string video : {"show.mkv", "show.webm"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + video);
      ShowFolder folder("bad-ffmpeg");
      ChildProcess::Options options = InFolder(folder);
      options.environment = {FakeFfmpeg(folder, c.script)};
      ChildProcess program({TARNWICK_BINARY, "--record=" + video, "--trace=t.jsonl"}, options);
      const auto status = program.Wait(60s);
      ASSERT_TRUE(status);
      EXPECT_TRUE(ExitedWith(status, 1)) << *status;
      const std::string err = ReadWholeFile(folder.path / "err.txt");
      const char* message = video == "show.webm" && c.webmMessage ? c.webmMessage : c.message;
      EXPECT_NE(err.find(message), std::string::npos) << err;
      EXPECT_NE(err.find(video + " was not written"), std::string::npos) << err;
      EXPECT_TRUE(FakeFfmpegEnded(folder, 5s)) << "ffmpeg left running";
      EXPECT_EQ(FilesNamed(folder, video), std::vector<std::string>{});
    }
}

TEST(Faults, EveryBlockedWaitEndsAtASignalWithTheUsualCleanUp) {
  const struct {
    const char* name;
    const char* fifo;    // a FIFO nobody opens at its other end, in this file's place
    const char* ffmpeg;  // a fake ffmpeg's script, "" for none
    std::vector<std::string> arguments;
    const char* ready;  // the file that says the wait has begun; "" to give it a moment
    int signal;
  } cases[] = {
      {"a FIFO as a picture file", "dat/1.bsv", "", {"--display=none", "--trace=t.jsonl"}, "", SIGTERM},
      {"a FIFO as a picture file, hung up", "dat/1.bsv", "", {"--display=none", "--trace=t.jsonl"}, "", SIGHUP},
      {"a FIFO as the trace", "t.fifo", "", {"--display=none", "--trace=t.fifo"}, "", SIGINT},
      {"ffmpeg that takes no frames", "", "exec sleep 600", {"--record=show.mkv", "--trace=t.jsonl"}, "", SIGTERM},
      {"ffmpeg that takes no frames, hung up",
       "",
       "exec sleep 600",
       {"--record=show.mkv", "--trace=t.jsonl"},
       "",
       SIGHUP},
      {"ffmpeg that takes no frames, Ctrl+C",
       "",
       "exec sleep 600",
       {"--record=show.mkv", "--trace=t.jsonl"},
       "",
       SIGINT},
      // VP9's encoders, each fed by a thread of its own.
      {"ffmpegs that take no frames", "", "exec sleep 600", {"--record=show.webm", "--trace=t.jsonl"}, "", SIGTERM},
      // The show is over; a video cut short by the signal is not one to keep.
      {"ffmpeg finishing the file",
       "",
       "cat >/dev/null; echo half > \"$last\"; touch finishing; sleep 4; echo whole > \"$last\"",
       {"--record=show.mkv", "--trace=t.jsonl"},
       "finishing",
       SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("blocked");
    ChildProcess::Options options = InFolder(folder);
    if (*c.fifo) {
      fs::remove(folder.path / c.fifo);
      ASSERT_EQ(::mkfifo((folder.path / c.fifo).c_str(), 0644), 0);
    }
    if (*c.ffmpeg) options.environment = {FakeFfmpeg(folder, c.ffmpeg)};
    std::vector<std::string> argv = {TARNWICK_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildProcess program(argv, options);
    if (*c.ready) {
      for (const auto deadline = std::chrono::steady_clock::now() + 30s;
           !fs::exists(folder.path / c.ready) && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(20ms);
    } else {
      std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(program.Running()) << ReadWholeFile(folder.path / "err.txt");
    program.Signal(c.signal);
    // Within 2 s on an idle machine; the bound allows for a loaded one.
    const auto status = program.Wait(10s);
    if (!status) {
      ADD_FAILURE() << "still waiting after the signal";
      continue;
    }
    EXPECT_TRUE(ExitedWith(status, 128 + c.signal)) << *status << ReadWholeFile(folder.path / "err.txt");
    if (fs::is_regular_file(folder.path / "t.jsonl")) {
      const std::vector<std::string> trace = TraceLines(folder.path / "t.jsonl");
      const std::string last = trace.empty() ? "" : trace.back();
      EXPECT_EQ(last.rfind("{\"event\":\"exit\",\"status\":" + std::to_string(128 + c.signal) + ",", 0), 0u) << last;
    }
    EXPECT_TRUE(FakeFfmpegEnded(folder, 5s)) << "ffmpeg left running";
    EXPECT_EQ(FilesNamed(folder, "show.mkv"), std::vector<std::string>{});
    EXPECT_EQ(FilesNamed(folder, "show.webm"), std::vector<std::string>{});
    EXPECT_EQ(ReadWholeFile(folder.path / "out.txt"), "") << "no farewell after a signal";
  }
}

TEST(Faults, AConstantRateVideoPutIntoItsContainerLastEndsAsAnyOther) {
  // The real ffmpeg encodes; the fake one stands in for the second run,
  // which puts the stream with its repeats into the container.
  const auto muxer = [](const std::string& script) {
    return "case \"$*\" in *'-c:v copy'*) " + script + ";; esac; PATH=${PATH#*:} exec ffmpeg \"$@\"";
  };
  const struct {
    const char* name;
    std::string script;
    int signal;           // sent once `muxing` is there; 0 for none
    const char* message;  // for a failure, "" for a stop
    const char* orMessage = nullptr;
  } cases[] = {
      {"stopped while it writes", muxer("touch muxing; cat >/dev/null; echo half > \"$last\"; exec sleep 600"), SIGINT,
       ""},
      {"stopped while it writes, hung up", muxer("touch muxing; cat >/dev/null; exec sleep 600"), SIGHUP, ""},
      {"stopped before it takes the stream", muxer("touch muxing; exec sleep 600"), SIGTERM, ""},
      // The stream of the farewell fits into the pipe: if it ended after the
      // last write, nothing tells but the empty file.
      {"takes nothing", muxer("exit 0"), 0, "ffmpeg stopped taking the video", "ffmpeg wrote no video"},
      {"fails at the end", muxer("cat >/dev/null; echo half > \"$last\"; exit 3"), 0, "ffmpeg failed with status 3"},
      {"never finishes the file", muxer("cat >/dev/null; echo half > \"$last\"; exec sleep 600"), 0,
       "ffmpeg did not finish the video within 10 s of the encoding's end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("bad-muxer");
    ChildProcess::Options options = InFolder(folder);
    options.environment = {FakeFfmpeg(folder, c.script)};
    ChildProcess program({TARNWICK_BINARY, "--record=show.mkv", "--record-rate=60", "--from=farewell"}, options);
    if (c.signal != 0) {
      for (const auto deadline = std::chrono::steady_clock::now() + 60s;
           !fs::exists(folder.path / "muxing") && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(20ms);
      ASSERT_TRUE(program.Running()) << ReadWholeFile(folder.path / "err.txt");
      program.Signal(c.signal);
    }
    const auto status = program.Wait(60s);
    ASSERT_TRUE(status);
    const std::string err = ReadWholeFile(folder.path / "err.txt");
    EXPECT_TRUE(ExitedWith(status, c.signal != 0 ? 128 + c.signal : 1)) << *status << err;
    if (*c.message) {
      EXPECT_TRUE(err.find(c.message) != std::string::npos ||
                  (c.orMessage != nullptr && err.find(c.orMessage) != std::string::npos))
          << err;
      EXPECT_NE(err.find("show.mkv was not written"), std::string::npos) << err;
    }
    EXPECT_TRUE(FakeFfmpegEnded(folder, 5s)) << "ffmpeg left running";
    EXPECT_EQ(FilesNamed(folder, "show.mkv"), std::vector<std::string>{});
  }
}

TEST(Faults, QuitKeepsItsCoreDumpYetEndsTheEncoders) {
  for (const std::string video : {"show.mkv", "show.webm"}) {
    SCOPED_TRACE(video);
    ShowFolder folder("quit");
    ChildProcess::Options options = InFolder(folder);
    // Slow to take the frames, and it finishes whatever it was given.
    options.environment = {FakeFfmpeg(folder, "sleep 1; cat >/dev/null; echo whole > \"$last\"")};
    options.coreSizeLimit = 0;
    ChildProcess program({TARNWICK_BINARY, "--record=" + video}, options);
    for (const auto deadline = std::chrono::steady_clock::now() + 30s;
         ReadWholeFile(folder.path / "ffmpeg.pid").empty() && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(20ms);
    // A VP9 recording's other encoders start with their first chunks.
    if (video == "show.webm") std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(program.Running());
    program.Signal(SIGQUIT);
    const auto status = program.Wait(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGQUIT) << *status;
    EXPECT_TRUE(FakeFfmpegEnded(folder, 5s)) << "ffmpeg left running";
    EXPECT_EQ(FilesNamed(folder, video), std::vector<std::string>{}) << "a video of half a show";
  }
}

TEST(Faults, AReaderThatGoesAwayIsNoFailure) {
  // The reader takes a line, or nothing, and closes its end of the pipe.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool stdoutIsThePipe;  // else the trace's own FIFO
    int lines;
  } cases[] = {
      {"the trace on stdout | head -1", {"--trace=/dev/stdout"}, true, 1},
      {"the trace to a FIFO, one line read", {"--trace=t.fifo"}, false, 1},
      {"the farewell, nothing read", {}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("reader-gone");
    const fs::path pipe = folder.path / (c.stdoutIsThePipe ? "out.fifo" : "t.fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    ChildProcess::Options options = InFolder(folder);
    if (c.stdoutIsThePipe) options.output = pipe;
    std::vector<std::string> argv = {TARNWICK_BINARY, "--fast", "--display=none"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildProcess program(argv, options);
    // Opens when the program opens its end.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string read;
    for (char ch; std::count(read.begin(), read.end(), '\n') < c.lines && ::read(reader, &ch, 1) == 1;) read += ch;
    ::close(reader);
    const auto status = program.Wait(60s);
    ASSERT_TRUE(status);
    const std::string err = ReadWholeFile(folder.path / "err.txt");
    EXPECT_TRUE(ExitedWith(status, 0)) << *status << err;
    EXPECT_EQ(err.find("Broken pipe"), std::string::npos) << err;
    if (c.lines > 0) {
      EXPECT_EQ(read.rfind("{\"event\":\"section\",\"name\":\"opening\"", 0), 0u) << read;
    }
  }
}

TEST(Faults, AnOutputThatCannotOpenLeavesATraceThatIsNoFileAlone) {
  ShowFolder folder("trace-kept");
  const fs::path fifo = folder.path / "t.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The reader is there first, and reads nothing.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::ofstream(folder.path / "f") << "not a folder";
  const ProgramRun run = RunProgram(folder.path, "--fast --display=none --trace=t.fifo --frames=f");
  ::close(reader);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(fs::is_fifo(fifo)) << "the trace's FIFO was removed";
}

TEST(Faults, ShowStartedBeforeMidnightPlaysThrough) {
  ShowFolder noon("noon");
  ASSERT_EQ(RunProgram(noon.path, "--fast --display=none --trace=t.jsonl").status, 0);
  const long long noonFrames = ExitFrameOf(TraceLines(noon.path / "t.jsonl"));
  ASSERT_GT(noonFrames, 0);
  // Midnight falls in the opening fade, the fire, and the message's hold.
  for (const char* start : {"23:59:55", "23:59:30", "23:59:00"}) {
    SCOPED_TRACE(start);
    ShowFolder folder("midnight");
    ChildProcess program(
        {TARNWICK_BINARY, "--fast", "--display=none", "--trace=t.jsonl", std::string("--start-time=") + start},
        InFolder(folder));
    const auto status = program.Wait(60s);
    ASSERT_TRUE(status) << "a wait across midnight never ended";
    EXPECT_TRUE(ExitedWith(status, 0)) << *status << ReadWholeFile(folder.path / "err.txt");
    const std::vector<std::string> trace = TraceLines(folder.path / "t.jsonl");
    EXPECT_EQ(SectionsOf(trace), SectionNames());
    // Waits last as long on either side of midnight: within a second.
    EXPECT_NEAR(ExitFrameOf(trace), noonFrames, 70);
  }
}

TEST(Faults, TerminalIsRestoredAfterASignal) {
  if (!ToolInstalled("tmux")) GTEST_SKIP() << "tmux is not installed";
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    ShowFolder folder("terminal-signal");
    const std::string socket = "tarnwick-faults-" + std::to_string(::getpid());
    auto tmux = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin(), {"tmux", "-L", socket});
      return ToolOutput(arguments, {"TERM=xterm-256color"});
    };
    // The program's own pid, for a signal from outside as `kill` would send.
    tmux({"new-session", "-d", "-s", "show", "-x", "100", "-y", "30",
          "cd '" + folder.path.string() +
              "' && stty -g > before && sh -c 'echo $$ > pid; exec \"$0\" --display=terminal' '" +
              TARNWICK_BINARY "'; echo $? > status; stty -g > after; sleep 600"});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ReadWholeFile(folder.path / "pid").empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(1000ms);
    const std::string pid = ReadWholeFile(folder.path / "pid");
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(::kill(std::stoi(pid), signal), 0);
    while (ReadWholeFile(folder.path / "after").empty() && std::chrono::steady_clock::now() < deadline + 5s)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ReadWholeFile(folder.path / "status"), std::to_string(128 + signal) + "\n");
    EXPECT_EQ(ReadWholeFile(folder.path / "after"), ReadWholeFile(folder.path / "before")) << "terminal settings";
    EXPECT_EQ(tmux({"display-message", "-p", "-t", "show", "#{alternate_on} #{cursor_flag}"}), "0 1\n")
        << "back on the shell's screen with the cursor";
    tmux({"kill-server"});
  }
}

// The error report's key wait, ended each way a person can end it.
class ErrorReportKeyWait : public ::testing::Test, public MachineObserver {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("tarnwick-keywait-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "dat");
    fs::current_path(dir_);
    ResetShowState(kNoon);
    SetScreenMode(ScreenMode::Graphics);
    SetMachineObserver(this);
  }
  void TearDown() override {
    SetMachineObserver(nullptr);
    SetRealTimePacing(false);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // What the presenter does a few frames into the key wait.
  void OnRefresh(const Frame&) override {
    if (reported_ && ++framesSinceReport_ == 30) answer_();
  }
  void OnErrorReport(const ErrorReport&) override { reported_ = true; }
  // Someone is there to answer the report.
  bool Interactive() const override { return true; }

  std::function<void()> answer_;
  bool reported_ = false;
  int framesSinceReport_ = 0;
  fs::path old_, dir_;
};

TEST_F(ErrorReportKeyWait, AFailedShowStaysFailedHoweverTheWaitEnds) {
  const struct {
    const char* name;
    std::function<void()> answer;
    int status;
  } cases[] = {
      {"a key", [] { PushKey("x"); }, 1},
      {"window closed", [] { RequestStop(0); }, 1},
      {"Ctrl+C", [] { RequestStop(130); }, 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetShowState(kNoon);
    SetScreenMode(ScreenMode::Graphics);
    answer_ = c.answer;
    reported_ = false;
    framesSinceReport_ = 0;
    EXPECT_EQ(ExitStatusOf([] { LoadPicture("dat\\1.bsv"); }), c.status);
    EXPECT_GE(framesSinceReport_, 30) << "the report did not wait";
  }
}

TEST(Faults, WindowClosedAtTheErrorReportEndsAFailedShow) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
  ShowFolder folder("window-report");
  fs::remove(folder.path / "dat" / "1.bsv");
  std::string display;
  const std::unique_ptr<ChildProcess> server = StartXvfb(folder.path, "1024x768x24", true, &display);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  ChildProcess::Options options = InFolder(folder);
  // The system's GL and D-Bus libraries keep allocations to the end.
  options.environment = {"DISPLAY=" + display, "LSAN_OPTIONS=detect_leaks=0"};
  ChildProcess program({TARNWICK_BINARY, "--display=window", "--trace=t.jsonl"}, options);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ReadWholeFile(folder.path / "err.txt").find("File not found") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(program.Running()) << "no key wait: " << ReadWholeFile(folder.path / "err.txt");

  // The program's own window, not one its display probe (a process of its own) may show for a moment.
  const std::string id = ToolOutput(
      {"xdotool", "search", "--all", "--pid", std::to_string(program.Pid()), "--name", "^Tarnwick 2D"},
      {"DISPLAY=" + display});
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(CloseXWindow(display, std::stoul(id)));
  const auto status = program.Wait(5s);
  ASSERT_TRUE(status) << "still waiting for a key after the window closed";
  EXPECT_TRUE(ExitedWith(status, 1)) << *status;
  const std::vector<std::string> trace = TraceLines(folder.path / "t.jsonl");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().rfind("{\"event\":\"exit\",\"status\":1,", 0), 0u) << trace.back();
  server->Signal(SIGTERM);
}
