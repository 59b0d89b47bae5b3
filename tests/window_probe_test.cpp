// Never playing into nothing: with no display, a display that does not
// answer, or SDL's invisible drivers, --display=window ends at once with a
// clear line and --display=auto plays in the terminal, with data and without.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <thread>

#include "child_process.h"
#include "present/window/window_probe.h"
#include "run_program.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// A display number no X server listens on.
std::string StaleDisplay() {
  // Starting from the process id keeps test processes running side by side mostly on different
  // numbers: id 4242 starts at 100 + 242 = 342. A number counts as unused when its Unix socket
  // file does not exist.
  for (int n = 100 + ::getpid() % 800;; ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
}

// An X display over TCP that takes the connection and never says a word, as
// a display behind a dead ssh tunnel does.
class SilentDisplay {
 public:
  // Nothing here calls accept: the kernel completes connections to a listening socket by itself,
  // so a client connects and then waits for a reply that never comes. Any failure leaves the name
  // empty, which the tests check before going on.
  SilentDisplay() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address holds port 0, so bind lets the kernel choose a free port, and getsockname must
    // come after it to read the choice back into the same variable.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    const int port = ntohs(address.sin_port);
    // X display N listens on TCP port 6000 + N.
    if (port > 6000) name_ = "127.0.0.1:" + std::to_string(port - 6000);
  }
  ~SilentDisplay() {
    if (fd_ >= 0) ::close(fd_);
  }
  const std::string& Name() const { return name_; }

 private:
  // Stays -1 when no socket could be made, so the destructor has nothing to close.
  int fd_ = -1;
  std::string name_;
};

// The environment of each kind of "no window": what to unset, what to set.
struct NoWindow {
  const char* name;
  // NAME=value words, handed to env after its -u options.
  std::vector<std::string> set;
  // Part of the message expected on the error output, not the whole line.
  const char* reason;
};

// The silent display is passed in by name only, so its SilentDisplay must outlive the programs
// started from these rows.
std::vector<NoWindow> NoWindowRows(const std::string& silent) {
  return {
      {"no display", {}, "no display (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {"stale DISPLAY", {"DISPLAY=" + StaleDisplay()}, "does not answer"},
      {"silent DISPLAY", {"DISPLAY=" + silent}, "did not answer within"},
      {"stale Wayland", {"WAYLAND_DISPLAY=tarnwick-none-" + std::to_string(::getpid())}, "the Wayland display"},
      {"offscreen driver", {"SDL_VIDEODRIVER=offscreen"}, "SDL_VIDEODRIVER=offscreen shows no window"},
      {"dummy driver", {"SDL_VIDEODRIVER=dummy"}, "SDL_VIDEODRIVER=dummy shows no window"},
  };
}

// `env` with the display variables cleared, then the row's own set.
std::vector<std::string> Env(const NoWindow& row) {
  // XDG_RUNTIME_DIR goes too, so the tester's own Wayland session cannot be reached through it.
  // The caller appends the program and its arguments, which env then runs.
  std::vector<std::string> command = {
      "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "-u", "XDG_RUNTIME_DIR"};
  command.insert(command.end(), row.set.begin(), row.set.end());
  return command;
}

// Makes one shell command line of the words. Single quotes keep spaces and dollar signs literal; a
// word must not contain a single quote itself.
std::string Quoted(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "'" : " '") + w + "'";
  return out;
}
}  // namespace

// An empty result means a display is worth asking. Empty variables count as unset, an invisible
// driver outweighs a named display, and another driver named explicitly, such as x11, passes even
// with no display set.
TEST(NoDisplayReason, OnlyANamedRealDisplayIsWorthAsking) {
  EXPECT_EQ(NoDisplayReason(nullptr, nullptr, nullptr), "no display (DISPLAY and WAYLAND_DISPLAY are not set)");
  EXPECT_EQ(NoDisplayReason("", "", ""), "no display (DISPLAY and WAYLAND_DISPLAY are not set)");
  EXPECT_EQ(NoDisplayReason(":0", nullptr, nullptr), "");
  EXPECT_EQ(NoDisplayReason(nullptr, "wayland-0", nullptr), "");
  EXPECT_EQ(NoDisplayReason(":0", nullptr, "offscreen"), "SDL_VIDEODRIVER=offscreen shows no window");
  EXPECT_EQ(NoDisplayReason(nullptr, nullptr, "dummy"), "SDL_VIDEODRIVER=dummy shows no window");
  EXPECT_EQ(NoDisplayReason(nullptr, nullptr, "x11"), "");
}

// Each row runs with the data and with an empty data folder, since the missing window must be
// reported the same way in both cases.
TEST(NeverPlayIntoNothing, WithoutAWindowItEndsAtOnceWithOneLineThatSaysWhy) {
  const SilentDisplay silent;
  ASSERT_FALSE(silent.Name().empty());
  ShowFolder folder("no-window");
  fs::create_directory(folder.path / "empty");
  for (const NoWindow& row : NoWindowRows(silent.Name())) {
    for (const bool data : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (data ? "" : ", dat/ missing"));
      std::vector<std::string> command = Env(row);
      command.insert(command.end(), {TARNWICK_BINARY, "--display=window"});
      // Goes last, so the display option is the last word with data and the last but one without;
      // the switch to auto below relies on that.
      if (!data) command.push_back("--data-dir=" + (folder.path / "empty").string());
      ChildProcess::Options options;
      options.folder = folder.path;
      options.errors = folder.path / "err.txt";
      ChildProcess program(command, options);
      const std::optional<int> status = program.Wait(10s);
      ASSERT_TRUE(status) << "still running";
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
      const std::string err = ReadWholeFile(folder.path / "err.txt");
      // rfind from position 0 can match only at the start, so this checks the prefix.
      EXPECT_EQ(err.rfind("tarnwick2d: cannot open a window: ", 0), 0u) << err;
      EXPECT_NE(err.find(row.reason), std::string::npos) << err;
      EXPECT_NE(err.find("; try --display=terminal\n"), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

      // auto, with no terminal either (output into a file): the same reason, and the ways out.
      command[command.size() - (data ? 1 : 2)] = "--display=auto";
      ChildProcess automatic(command, options);
      const std::optional<int> autoStatus = automatic.Wait(10s);
      ASSERT_TRUE(autoStatus) << "still running";
      EXPECT_TRUE(WIFEXITED(*autoStatus) && WEXITSTATUS(*autoStatus) == 1) << *autoStatus;
      const std::string autoErr = ReadWholeFile(folder.path / "err.txt");
      EXPECT_NE(autoErr.find(" and no terminal to play on: "), std::string::npos) << autoErr;
      // Picks the stale, silent and Wayland rows. The match is case-sensitive, so "no display" is
      // left out, as are the driver rows.
      if (std::string(row.name).find("DISPLAY") != std::string::npos || std::string(row.name) == "stale Wayland") {
        EXPECT_NE(autoErr.find(row.reason), std::string::npos) << autoErr;
      }
      EXPECT_EQ(std::count(autoErr.begin(), autoErr.end(), '\n'), 1) << autoErr;
    }
  }
}

// Runs the program in a tmux server of the test's own, named by process id, so a real terminal is
// there to fall back to and the tester's own sessions are left alone.
class AutoInTmux : public testing::Test {
 protected:
  void SetUp() override {
    if (!ToolInstalled("tmux")) GTEST_SKIP() << "tmux is not installed";
    socket_ = "tarnwick-probe-" + std::to_string(::getpid());
  }
  void TearDown() override {
    // Also runs after a skipped SetUp, when the socket name is still empty and no server was
    // started.
    if (!socket_.empty()) Tmux({"kill-server"});
  }
  std::string Tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-L", socket_});
    return ToolOutput(arguments, {"TERM=xterm-256color"});
  }
  // Wrapped lines joined, as they were written.
  std::string Pane() { return Tmux({"capture-pane", "-p", "-J", "-t", "show"}); }
  // tmux prints 1 and a newline while the pane shows the alternate screen.
  std::string AlternateScreen() { return Tmux({"display-message", "-p", "-t", "show", "#{alternate_on}"}); }
  // The condition is tested before the clock, so it is tried at least once even with a timeout of
  // zero.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  std::string socket_;
};

TEST_F(AutoInTmux, ADisplayThatDoesNotAnswerGivesTheTerminalAndSaysWhy) {
  const SilentDisplay silent;
  ASSERT_FALSE(silent.Name().empty());
  ShowFolder folder("auto-terminal");
  fs::create_directory(folder.path / "empty");
  const fs::path statusFile = folder.path / "status";
  for (const NoWindow& row : NoWindowRows(silent.Name())) {
    if (std::string(row.name).find("driver") != std::string::npos) continue;  // asked for by name: no fallback
    for (const bool data : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (data ? "" : ", dat/ missing"));
      // The file's existence is the sign that the program has ended, so one left by the previous
      // round would mislead the checks below.
      fs::remove(statusFile);
      const std::string dataDir = data ? "" : " --data-dir='" + (folder.path / "empty").string() + "'";
      // No display option is given, so this tests the default. The shell writes the program's exit
      // code into the folder, and the sleep keeps the pane open so its text can still be read
      // afterwards.
      Tmux({"new-session", "-d", "-s", "show", "-x", "100", "-y", "30",
            "cd '" + folder.path.string() + "' && " + Quoted(Env(row)) + " '" TARNWICK_BINARY "'" + dataDir +
                "; echo $? > status; sleep 600"});
      // Playing in the terminal's other screen: a frame or the report.
      const bool playing = WaitFor([&] { return AlternateScreen() == "1\n"; }, 10s);
      EXPECT_TRUE(playing) << Pane();
      // Gives stray messages time to appear, and a program that would wrongly end by itself time
      // to do so.
      std::this_thread::sleep_for(500ms);
      const std::string during = Pane();
      EXPECT_EQ(during.find("XDG_RUNTIME_DIR"), std::string::npos) << during;
      EXPECT_EQ(during.find("error"), std::string::npos) << during;
      EXPECT_FALSE(fs::exists(statusFile)) << "it did not wait for a key, or ended";
      // Esc ends the show; any key answers the report.
      Tmux({"send-keys", "-t", "show", data ? "Escape" : "q"});
      // Waits for content and not just for the file, because the shell creates it before echo
      // writes the code.
      ASSERT_TRUE(WaitFor([&] { return !ReadWholeFile(statusFile).empty(); }, 10s)) << Pane();
      EXPECT_EQ(ReadWholeFile(statusFile), data ? "0\n" : "1\n");
      // With the program gone the pane is back on its normal screen, where the line about the
      // fallback must remain readable.
      const std::string after = Pane();
      if (std::string(row.name) == "no display") {
        EXPECT_EQ(after.find("no window"), std::string::npos) << "no display at all is the normal case:\n" << after;
      } else {
        EXPECT_NE(after.find("tarnwick2d: no window ("), std::string::npos) << after;
        EXPECT_NE(after.find(row.reason), std::string::npos) << after;
        EXPECT_NE(after.find("); playing in the terminal"), std::string::npos) << after;
      }
      EXPECT_EQ(after.find("XDG_RUNTIME_DIR"), std::string::npos) << after;
      // Ends the sleep and frees the session name, which the next round uses again.
      Tmux({"kill-session", "-t", "show"});
    }
  }
}
