// What the terminal can draw: its answers read, the choice made from them
// and the environment, and the asking itself over a pty whose far end
// plays one terminal or another, or none.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "model_terminal.h"
#include "present/terminal/terminal_detect.h"
#include "run_program.h"

namespace {

TEST(TerminalAnswers, ReadFromTheReplies) {
  // With the shared-memory way taken already: what answers about its pictures do to it.
  const TerminalAnswers sharing{false, false, false, -1, -1, 0, 0, 0, 0, true};
  const struct {
    std::string reply;
    TerminalAnswers expected;
    bool sharedBefore = false;
  } cases[] = {
      {"\x1b[?63;1;2;4;6;9;15;16;22;28c", {true, true}},   // xterm as a VT340
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", {true}},  // plain xterm: no 4
      {"\x1b[?62;c", {true}},                              // kitty
      {"\x1b[?4;6c", {true}},                              // a 4 first is the class, not sixel
      {"\x1b[?1;2;4c", {true, true}},                      // tmux built with sixel
      {"\x1b[>84;0;0c", {false, false, false, 84, 0}},     // tmux
      {"\x1b[>1;4000;26c", {false, false, false, 1, 4000}},
      {"\x1b[6;18;9t", {false, false, false, -1, -1, 9, 18}},
      {"\x1b[4;396;639t", {false, false, false, -1, -1, 0, 0, 639, 396}},
      {"\x1b[6;0;0t", {}},
      {"\x1b_Gi=31;OK\x1b\\", {false, false, true}},
      {"\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\", {}},
      {"\x1b_Gi=7;OK\x1b\\", {}},  // someone else's image
      {"\x1b_Gi=32;OK\x1b\\", {false, false, false, -1, -1, 0, 0, 0, 0, true}},
      {"\x1b_Gi=32;EBADF:not here\x1b\\", {}},
      {"\x1b_Gi=321;OK\x1b\\", {}},
      // A picture that failed (only failures are answered): the direct way from now on.
      {"\x1b_Gi=64;ENOENT:Failed to open shared memory object\x1b\\", {}, true},
      {"\x1b_Gi=4000017,p=1;ENOSPC:no room\x1b\\", {}, true},
      {"\x1b_Gi=65;OK\x1b\\", sharing, true},
      {"\x1b_Gi=7;EBADF:x\x1b\\", sharing, true},  // someone else's image
      {"\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\", sharing, true},
  };
  for (const auto& c : cases) {
    TerminalAnswers a;
    a.kittyShared = c.sharedBefore;
    ReadTerminalAnswer(c.reply, &a);
    const TerminalAnswers& e = c.expected;
    EXPECT_EQ(a.attributes, e.attributes) << testing::PrintToString(c.reply);
    EXPECT_EQ(a.sixel, e.sixel) << testing::PrintToString(c.reply);
    EXPECT_EQ(a.kitty, e.kitty) << testing::PrintToString(c.reply);
    EXPECT_EQ(a.kind, e.kind) << testing::PrintToString(c.reply);
    EXPECT_EQ(a.version, e.version) << testing::PrintToString(c.reply);
    EXPECT_EQ(a.cellWidth, e.cellWidth) << testing::PrintToString(c.reply);
    EXPECT_EQ(a.cellHeight, e.cellHeight) << testing::PrintToString(c.reply);
    EXPECT_EQ(a.areaWidth, e.areaWidth) << testing::PrintToString(c.reply);
    EXPECT_EQ(a.areaHeight, e.areaHeight) << testing::PrintToString(c.reply);
    EXPECT_EQ(a.kittyShared, e.kittyShared) << testing::PrintToString(c.reply);
  }
}

// The environment for the length of a test, put back after.
class Environment {
 public:
  explicit Environment(const std::vector<std::string>& settings) {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
      ::unsetenv(name);
    }
    for (const std::string& e : settings)
      ::setenv(e.substr(0, e.find('=')).c_str(), e.substr(e.find('=') + 1).c_str(), 1);
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  static constexpr const char* kNames[] = {"TERM", "TERM_PROGRAM", "TMUX", "STY", "KITTY_WINDOW_ID"};
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(TerminalHints, FromTheEnvironment) {
  const struct {
    std::vector<std::string> environment;
    bool multiplexer, printsUnknownStrings, drawsSextants;
  } cases[] = {
      {{"TERM=xterm-256color"}, false, false, false},
      {{"TERM=xterm-kitty"}, false, false, true},
      {{"TERM=xterm-256color", "KITTY_WINDOW_ID=1"}, false, false, true},
      {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"}, false, false, true},
      {{"TERM=foot"}, false, false, true},
      {{"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}, true, false, false},
      // Over ssh from inside tmux: only TERM says so.
      {{"TERM=screen-256color"}, true, false, false},
      // kitty's own variables, inherited by a tmux inside it.
      {{"TERM=screen", "KITTY_WINDOW_ID=1", "TMUX=/tmp/t,1,0"}, true, false, false},
      {{"TERM=xterm", "STY=1234.pts-0.host"}, true, false, false},
      {{"TERM=linux"}, false, true, false},
      {{"TERM=vt100"}, false, true, false},
  };
  for (const auto& c : cases) {
    Environment environment(c.environment);
    const TerminalHints h = TerminalHintsFromEnvironment();
    EXPECT_EQ(h.multiplexer, c.multiplexer) << testing::PrintToString(c.environment);
    EXPECT_EQ(h.printsUnknownStrings, c.printsUnknownStrings) << testing::PrintToString(c.environment);
    EXPECT_EQ(h.drawsSextants, c.drawsSextants) << testing::PrintToString(c.environment);
  }
}

TEST(TerminalGraphicsChoice, PixelsOnlyWhereTheTerminalSaysSo) {
  TerminalAnswers sixel, kitty, both, plain, tmux, tmuxSixel, silent;
  sixel.attributes = sixel.sixel = true;
  kitty.attributes = kitty.kitty = true;
  both.attributes = both.kitty = both.sixel = true;
  plain.attributes = true;
  tmux.attributes = true;
  tmux.kind = 84;
  tmuxSixel = tmux;
  tmuxSixel.sixel = true;
  TerminalHints none, multiplexer;
  multiplexer.multiplexer = true;
  using G = TerminalGraphics;
  const struct {
    const char* name;
    std::optional<G> asked;
    TerminalHints hints;
    TerminalAnswers answers;
    bool cellSizeKnown;
    G expected;
  } cases[] = {
      {"sixel", std::nullopt, none, sixel, true, G::Sixel},
      {"kitty", std::nullopt, none, kitty, true, G::Kitty},
      {"both: kitty's full colour", std::nullopt, none, both, true, G::Kitty},
      {"neither", std::nullopt, none, plain, true, G::Symbols},
      {"silent", std::nullopt, none, silent, true, G::Symbols},
      {"sixel of an unknown size", std::nullopt, none, sixel, false, G::Symbols},
      {"tmux by its answer", std::nullopt, none, tmux, true, G::Symbols},
      {"tmux that draws sixels", std::nullopt, none, tmuxSixel, true, G::Sixel},
      {"kitty's answer through a multiplexer", std::nullopt, multiplexer, kitty, true, G::Symbols},
      {"asked for symbols", G::Symbols, none, both, true, G::Symbols},
      {"asked for sixel", G::Sixel, none, silent, false, G::Sixel},
      {"asked for kitty", G::Kitty, multiplexer, plain, true, G::Kitty},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseTerminalGraphics(c.asked, c.hints, c.answers, c.cellSizeKnown), c.expected) << c.name;
  EXPECT_EQ(ParseTerminalGraphics("auto"), std::nullopt);
  EXPECT_EQ(ParseTerminalGraphics("sixel"), G::Sixel);
}

// The far end of a pty, playing a terminal: it answers what it is asked
// as `answers` says (nothing for a question it does not know) and notes
// what it was asked.
class FakeTerminal {
 public:
  // Answers by question: "DA1", "DA2", "16t", "14t", "kitty", "kittyShared"
  // (the question through shared memory: an answer "OK" takes the object,
  // as kitty does, and so are the images sent that way as they come), and
  // "sharedPicture": the error each image sent that way then meets instead.
  // `slowness` before each answer; with `cut`, each answer is written in two
  // pieces, its Esc alone and the rest `cut` later, as kitty may under load.
  explicit FakeTerminal(std::map<std::string, std::string> answers, winsize size = {25, 80, 0, 0},
                        std::chrono::milliseconds slowness = {}, std::chrono::milliseconds cut = {})
      : answers_(std::move(answers)), slowness_(slowness), cut_(cut) {
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeTerminal() {
    stop_ = true;
    thread_.join();
    ::close(master_);
    ::close(slave_);
  }
  int Slave() const { return slave_; }
  // Runs the program on the terminal until it ends (or is killed after 60 s); its exit status.
  int Run(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment) {
    const pid_t pid = ::fork();
    pid_ = pid;
    if (pid == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      for (const std::string& e : environment) ::putenv(::strdup(e.c_str()));
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      const int err = ::open((folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(TARNWICK_BINARY)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What it wrote last is still to be read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  // The images' objects it took, by name.
  std::map<std::string, std::string> Taken() {
    std::lock_guard lock(mutex_);
    return taken_;
  }
  pid_t LastPid() const { return pid_; }

  // The name a t=s escape from `at` (its payload's start) gives.
  static std::string NameAt(const std::string& heard, size_t at) {
    const size_t end = heard.find("\x1b\\", at);
    if (end == std::string::npos) return "";
    gsize length = 0;
    guchar* raw = g_base64_decode(heard.substr(at, end - at).c_str(), &length);
    std::string name(reinterpret_cast<const char*>(raw), length);
    g_free(raw);
    return name;
  }

 private:
  void Run() {
    size_t answered = 0;
    while (!stop_) {
      pollfd wait{master_, POLLIN, 0};
      if (::poll(&wait, 1, 10) <= 0) continue;
      char bytes[4096];
      const ssize_t n = ::read(master_, bytes, sizeof bytes);
      if (n <= 0) continue;
      std::vector<std::string> replies;
      {
        std::lock_guard lock(mutex_);
        heard_.append(bytes, static_cast<size_t>(n));
        // Images through shared memory, read as soon as they come.
        for (size_t at; (at = heard_.find(",t=s;", scanned_)) != std::string::npos;) {
          const std::string name = NameAt(heard_, at + 5);
          if (name.empty()) break;
          scanned_ = at + 5;
          const size_t escape = heard_.rfind("\x1b_G", at);
          const bool picture = heard_.compare(escape, 6, "\x1b_Ga=T") == 0;
          if (picture && answers_.count("sharedPicture")) {
            const size_t id = heard_.find("i=", escape);
            replies.push_back("\x1b_G" + heard_.substr(id, heard_.find(',', id) - id) + ";" +
                              answers_["sharedPicture"] + "\x1b\\");
          } else if (const std::optional<std::string> bytes = TakeSharedObject(name)) {
            taken_[name] = *bytes;
          }
        }
        // Each question once, in the order asked.
        for (;;) {
          struct Question {
            const char* bytes;
            const char* name;
          };
          static constexpr Question kQuestions[] = {
              {"\x1b[>c", "DA2"},      {"\x1b[16t", "16t"},           {"\x1b[14t", "14t"},
              {"\x1b_Gi=31", "kitty"}, {"\x1b_Gi=32", "kittyShared"}, {"\x1b[c", "DA1"}};
          size_t first = std::string::npos;
          const Question* which = nullptr;
          for (const Question& q : kQuestions) {
            const size_t at = heard_.find(q.bytes, answered);
            if (at < first) first = at, which = &q;
          }
          if (which == nullptr) break;
          answered = first + std::strlen(which->bytes);
          if (!answers_.count(which->name)) continue;
          const std::string& reply = answers_[which->name];
          if (std::strcmp(which->name, "kittyShared") == 0 && reply.find(";OK") != std::string::npos)
            TakeSharedObject(NameAt(heard_, heard_.find(';', first) + 1));
          replies.push_back(reply);
        }
      }
      // A busy terminal, or a slow link: the answers come after a while.
      if (!replies.empty()) std::this_thread::sleep_for(slowness_);
      for (const std::string& reply : replies) {
        if (cut_ == std::chrono::milliseconds{}) {
          if (::write(master_, reply.data(), reply.size()) < 0) return;
          continue;
        }
        if (::write(master_, reply.data(), 1) < 0) return;
        std::this_thread::sleep_for(cut_);
        if (::write(master_, reply.data() + 1, reply.size() - 1) < 0) return;
      }
    }
  }

  std::map<std::string, std::string> answers_;
  std::chrono::milliseconds slowness_, cut_;
  int master_ = -1, slave_ = -1;
  std::mutex mutex_;
  std::string heard_;
  size_t scanned_ = 0;
  std::map<std::string, std::string> taken_;
  std::atomic<pid_t> pid_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(TerminalQuery, EachKindOfTerminalGetsItsModeAndASilentOneCostsOneWait) {
  const std::map<std::string, std::string> xtermVt340 = {{"DA2", "\x1b[>19;379;0c"},
                                                         {"DA1", "\x1b[?63;1;2;4;6;9;15;16;22;28c"}};
  const std::map<std::string, std::string> kitty = {{"DA2", "\x1b[>1;4000;26c"},
                                                    {"16t", "\x1b[6;18;9t"},
                                                    {"14t", "\x1b[4;396;639t"},
                                                    {"kitty", "\x1b_Gi=31;OK\x1b\\"},
                                                    {"DA1", "\x1b[?62;c"}};
  // kitty on this machine takes the object; over ssh it cannot open it.
  std::map<std::string, std::string> kittyHere = kitty, kittyAway = kitty;
  kittyHere["kittyShared"] = "\x1b_Gi=32;OK\x1b\\";
  kittyAway["kittyShared"] = "\x1b_Gi=32;ENOENT:Failed to open shared memory object\x1b\\";
  const std::map<std::string, std::string> plain = {{"DA2", "\x1b[>41;379;0c"}, {"DA1", "\x1b[?64;1;2;6;22c"}};
  const std::map<std::string, std::string> tmux = {{"DA2", "\x1b[>84;0;0c"}, {"DA1", "\x1b[?1;2c"}};
  const std::map<std::string, std::string> tmuxSixel = {{"DA2", "\x1b[>84;0;0c"}, {"DA1", "\x1b[?1;2;4c"}};
  using G = TerminalGraphics;
  const struct {
    const char* name;
    std::map<std::string, std::string> answers;
    winsize size;
    std::vector<std::string> environment;
    G expected;
    bool askedKitty;
    bool shared = false;  // kitty graphics through shared memory
  } cases[] = {
      {"xterm as a VT340, pixels from TIOCGWINSZ", xtermVt340, {25, 80, 720, 450}, {"TERM=xterm"}, G::Sixel, true},
      {"xterm as a VT340, no pixel size anywhere", xtermVt340, {25, 80, 0, 0}, {"TERM=xterm"}, G::Symbols, true},
      {"kitty, cells from CSI 16 t", kitty, {25, 71, 0, 0}, {"TERM=xterm-kitty"}, G::Kitty, true},
      {"kitty on this machine", kittyHere, {25, 71, 0, 0}, {"TERM=xterm-kitty"}, G::Kitty, true, true},
      {"kitty over ssh", kittyAway, {25, 71, 0, 0}, {"TERM=xterm-kitty"}, G::Kitty, true, false},
      {"a terminal without pixels", plain, {25, 80, 720, 450}, {"TERM=xterm-256color"}, G::Symbols, true},
      {"a terminal that never answers", {}, {25, 80, 720, 450}, {"TERM=xterm-256color"}, G::Symbols, false},
      {"tmux", tmux, {25, 80, 1280, 800}, {"TERM=tmux-256color", "TMUX=/tmp/t,1,0"}, G::Symbols, false},
      {"tmux, said only by its answer", tmux, {25, 80, 1280, 800}, {"TERM=xterm-256color"}, G::Symbols, false},
      {"tmux built with sixel", tmuxSixel, {25, 80, 1280, 800}, {"TERM=tmux-256color"}, G::Sixel, false},
      {"the Linux console", plain, {25, 80, 720, 450}, {"TERM=linux"}, G::Symbols, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Environment environment(c.environment);
    FakeTerminal terminal(c.answers, c.size);
    const TerminalHints hints = TerminalHintsFromEnvironment();
    const auto start = std::chrono::steady_clock::now();
    TerminalInputReader reader;
    const TerminalQueryResult result = QueryTerminal({terminal.Slave(), terminal.Slave(), &reader}, std::nullopt, hints,
                                                     kTerminalPatience);
    const auto took = std::chrono::steady_clock::now() - start;
    const TerminalLayout layout = MeasureTerminal(terminal.Slave(), result.answers);
    EXPECT_EQ(ChooseTerminalGraphics(std::nullopt, hints, result.answers, layout.cellWidth > 0), c.expected);
    EXPECT_EQ(terminal.Heard().find("\x1b_G") != std::string::npos, c.askedKitty) << "the kitty question";
    EXPECT_EQ(terminal.Heard().find(",t=s,") != std::string::npos, c.askedKitty) << "through shared memory";
    EXPECT_EQ(result.answers.kittyShared, c.shared);
    // Taken, or unlinked once the terminal's answers were in.
    EXPECT_EQ(SharedObjectsOf(::getpid()), std::vector<std::string>{});
    EXPECT_TRUE(result.typed.keys.empty());
    EXPECT_EQ(result.typed.stopStatus, -1);
    // A terminal that answers is done as soon as it has; a silent one after
    // one round of patience. (A bound on a hang, not a speed: the machine
    // may be slow, not ten times slower than patience.)
    EXPECT_LT(took, 10 * kTerminalPatience);
    if (c.answers.empty()) {
      EXPECT_GE(took, kTerminalPatience);
    }
  }
}

TEST(TerminalQuery, TheCellSizeFromTheKernelElseFromTheAnswers) {
  const struct {
    winsize size;
    TerminalAnswers answers;
    TerminalLayout expected;
  } cases[] = {
      {{25, 80, 720, 450}, {}, {80, 25, 9, 18}},
      {{24, 80, 484, 316}, {}, {80, 24, 6, 13}},  // xterm counts its inner border in
      {{25, 80, 0, 0}, {false, false, false, -1, -1, 9, 18}, {80, 25, 9, 18}},
      {{25, 80, 0, 0}, {false, false, false, -1, -1, 0, 0, 639, 396}, {80, 25, 7, 15}},
      {{25, 80, 0, 0}, {}, {80, 25, 0, 0}},
  };
  for (const auto& c : cases) {
    FakeTerminal terminal({}, c.size);
    EXPECT_EQ(MeasureTerminal(terminal.Slave(), c.answers), c.expected) << c.size.ws_xpixel << "x" << c.size.ws_ypixel;
  }
}

// What kitty images are drawn with: their pixels compressed, or the name of an object in shared memory.
constexpr const char* kDirect = ",o=z,m=";
constexpr const char* kShared = ",t=s;";

TEST(TerminalQuery, TheProgramDrawsInTheModeItsTerminalAnswersWithNothingStray) {
  const std::map<std::string, std::string> xtermVt340 = {{"DA2", "\x1b[>19;379;0c"},
                                                         {"DA1", "\x1b[?63;1;2;4;6;9;15;16;22;28c"}};
  const std::map<std::string, std::string> kitty = {
      {"DA2", "\x1b[>1;4000;26c"}, {"kitty", "\x1b_Gi=31;OK\x1b\\"}, {"DA1", "\x1b[?62;c"}};
  std::map<std::string, std::string> kittyHere = kitty;
  kittyHere["kittyShared"] = "\x1b_Gi=32;OK\x1b\\";
  std::map<std::string, std::string> kittyFailing = kittyHere;
  kittyFailing["sharedPicture"] = "ENOENT:Failed to open shared memory object";
  const std::map<std::string, std::string> plain = {{"DA2", "\x1b[>41;379;0c"}, {"DA1", "\x1b[?64;1;2;6;22c"}};
  const std::map<std::string, std::string> tmux = {{"DA2", "\x1b[>84;0;0c"}, {"DA1", "\x1b[?1;2c"}};
  const struct {
    const char* name;
    std::map<std::string, std::string> answers;
    std::string term;
    std::string arguments;
    const char* drawn;  // what the pictures are drawn with
    std::chrono::milliseconds slowness = {};
    std::chrono::milliseconds cut = {};
    const char* before = nullptr;  // what they were drawn with until an answer came
  } cases[] = {
      {"sixel", xtermVt340, "xterm", "", "\x1bP0;1;0q"},
      {"kitty", kitty, "xterm-kitty", "", kDirect},
      {"kitty on this machine", kittyHere, "xterm-kitty", "", kShared},
      {"neither", plain, "xterm-256color", "", "\xe2\x96"},
      {"silent", {}, "xterm-256color", "", "\xe2\x96"},
      {"tmux", tmux, "tmux-256color", "", "\xe2\x96"},
      {"symbols asked for on a sixel terminal", xtermVt340, "xterm", "--terminal-graphics=symbols", "\xe2\x96"},
      // Too late for the start: symbols first, then the picture in pixels.
      {"kitty, answering late", kitty, "xterm-kitty", "", kDirect, std::chrono::milliseconds(400)},
      {"kitty on this machine, answering late", kittyHere, "xterm-kitty", "", kShared, std::chrono::milliseconds(400)},
      // Its question's object taken, its pictures' not: they go the direct way from the first answer on.
      {"kitty failing the pictures in shared memory", kittyFailing, "xterm-kitty", "", kDirect, {}, {}, kShared},
      // An answer's Esc alone is no Esc key: the show plays on to its end.
      {"kitty, each answer in two pieces", kitty, "xterm-kitty", "", kDirect, {}, std::chrono::milliseconds(300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("terminal-query");
    FakeTerminal terminal(c.answers, {25, 80, 720, 450}, c.slowness, c.cut);
    // Played in real time into the held picture, so every terminal is drawn the same.
    std::vector<std::string> arguments{"--display=terminal", "--from=message", "--to=00:53.50", "--trace=trace.jsonl"};
    if (!c.arguments.empty()) arguments.push_back(c.arguments);
    ASSERT_EQ(terminal.Run(folder.path, arguments, {"TERM=" + c.term, "COLORTERM=truecolor"}), 0)
        << ReadWholeFile(folder.path / "err.txt");
    const std::string heard = terminal.Heard();
    EXPECT_NE(heard.find(c.drawn), std::string::npos);
    EXPECT_NE(ReadWholeFile(folder.path / "trace.jsonl").find("{\"event\":\"exit\",\"status\":0,\"frame\":3750,"),
              std::string::npos)
        << "the show played to the end of its span";
    const bool late = c.slowness > std::chrono::milliseconds{} || c.cut > std::chrono::milliseconds{};
    const std::string before = late ? "\xe2\x96" : c.before ? c.before : "";
    for (const char* other : {"\x1bP0;1;0q", kDirect, kShared, "\xe2\x96"})
      if (std::string(other) != c.drawn && !late && other != before) {
        EXPECT_EQ(heard.find(other), std::string::npos) << testing::PrintToString(std::string(other));
      }
    if (!before.empty()) {
      EXPECT_LT(heard.find(before), heard.find(c.drawn)) << "until the answer came";
    }
    // Once the answer is in, only the new way (the symbols' bytes could be
    // the status line's too).
    if (c.before) {
      EXPECT_LT(heard.rfind(c.before), heard.find(c.drawn)) << "after the answer";
    }
    ModelTerminal screen(80, 25, 9, 18);
    const std::map<std::string, std::string> taken = terminal.Taken();
    screen.takeShared = [&](const std::string& name) -> std::optional<std::string> {
      const auto found = taken.find(name);
      if (found == taken.end()) return std::nullopt;
      return found->second;
    };
    screen.Feed(heard);
    // (The pictures that failed are not there for the model terminal either.)
    std::erase_if(screen.faults, [&](const std::string& fault) {
      return c.answers.count("sharedPicture") && fault.starts_with("kitty image in shared memory that is not there");
    });
    EXPECT_TRUE(screen.faults.empty()) << testing::PrintToString(screen.faults);
    EXPECT_EQ(SharedObjectsOf(terminal.LastPid()), std::vector<std::string>{}) << "left in /dev/shm";
  }
}

}  // namespace
