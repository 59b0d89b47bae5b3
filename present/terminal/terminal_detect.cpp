#include "present/terminal/terminal_detect.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "present/terminal/shared_pixels.h"
#include "present/terminal/terminal_raw_mode.h"

namespace {
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

bool StartsWith(const char* text, const char* part) { return std::strncmp(text, part, std::strlen(part)) == 0; }

// The numbers of a CSI answer after its introducer (and ? or >), up to its final byte.
std::vector<int> Numbers(const std::string& reply, size_t from) {
  std::vector<int> numbers;
  int n = 0;
  bool any = false;
  for (size_t i = from; i < reply.size(); ++i) {
    const char c = reply[i];
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      numbers.push_back(any ? n : 0);
      n = 0;
      any = false;
    } else {
      break;
    }
  }
  if (any) numbers.push_back(n);
  return numbers;
}

// The kitty queries' image ids, which their answers repeat.
constexpr const char* kKittyQueryId = "i=31";
constexpr const char* kKittySharedQueryId = "i=32";

// The answer's status, "" when it is not for `id`.
std::string KittyAnswer(const std::string& reply, const char* id) {
  if (!reply.starts_with("\x1b_G")) return "";
  const size_t semicolon = reply.find(';');
  if (semicolon == std::string::npos) return "";
  const std::string control = reply.substr(3, semicolon - 3);
  if (control != id && !control.starts_with(std::string(id) + ",")) return "";
  std::string status = reply.substr(semicolon + 1);
  if (status.ends_with("\x1b\\")) status.resize(status.size() - 2);
  return status;
}

// The image id an answer is about (its control data's i=), 0 if none.
uint32_t KittyAnswerId(const std::string& reply) {
  const size_t semicolon = reply.find(';');
  if (!reply.starts_with("\x1b_Gi=") || semicolon == std::string::npos) return 0;
  uint32_t id = 0;
  for (size_t i = 5; i < semicolon && std::isdigit(static_cast<unsigned char>(reply[i])); ++i)
    id = id < 100000000 ? id * 10 + static_cast<uint32_t>(reply[i] - '0') : id;
  return id;
}

// The object the shared-memory question names, until the answer is in.
std::mutex queryObjectMutex;
std::string queryObject;
}  // namespace

std::optional<TerminalGraphics> ParseTerminalGraphics(const std::string& name) {
  if (name == "kitty") return TerminalGraphics::Kitty;
  if (name == "sixel") return TerminalGraphics::Sixel;
  if (name == "symbols") return TerminalGraphics::Symbols;
  return std::nullopt;
}

TerminalHints TerminalHintsFromEnvironment() {
  TerminalHints hints;
  const char* term = Env("TERM");
  const char* program = Env("TERM_PROGRAM");
  // TMUX and STY stay behind over ssh; the TERM they set comes along.
  hints.multiplexer = *Env("TMUX") != '\0' || *Env("STY") != '\0' || StartsWith(term, "tmux") ||
                      StartsWith(term, "screen") || std::strcmp(program, "tmux") == 0;
  hints.printsUnknownStrings = std::strcmp(term, "linux") == 0 || StartsWith(term, "con") || StartsWith(term, "vt");
  hints.drawsSextants = !hints.multiplexer &&
                        (*Env("KITTY_WINDOW_ID") != '\0' || std::strcmp(term, "xterm-kitty") == 0 ||
                         StartsWith(term, "foot") || std::strcmp(term, "wezterm") == 0 ||
                         std::strcmp(program, "WezTerm") == 0 || StartsWith(term, "contour") ||
                         std::strcmp(term, "xterm-ghostty") == 0 || std::strcmp(program, "ghostty") == 0);
  return hints;
}

void ReadTerminalAnswer(const std::string& reply, TerminalAnswers* answers) {
  if (IsPrimaryAttributes(reply)) {
    answers->attributes = true;
    const std::vector<int> numbers = Numbers(reply, 3);
    // The first number is the terminal's class; the features follow it.
    for (size_t i = 1; i < numbers.size(); ++i)
      if (numbers[i] == 4) answers->sixel = true;
  } else if (reply.starts_with("\x1b[>") && reply.ends_with("c")) {
    const std::vector<int> numbers = Numbers(reply, 3);
    if (!numbers.empty()) answers->kind = numbers[0];
    if (numbers.size() > 1) answers->version = numbers[1];
  } else if (reply.starts_with("\x1b[") && reply.ends_with("t")) {
    const std::vector<int> numbers = Numbers(reply, 2);
    if (numbers.size() == 3 && numbers[1] > 0 && numbers[2] > 0) {
      if (numbers[0] == 6) {
        answers->cellHeight = numbers[1];
        answers->cellWidth = numbers[2];
      } else if (numbers[0] == 4) {
        answers->areaHeight = numbers[1];
        answers->areaWidth = numbers[2];
      }
    }
  } else if (reply.starts_with("\x1b_G")) {
    if (KittyAnswer(reply, kKittyQueryId).starts_with("OK")) answers->kitty = true;
    if (KittyAnswer(reply, kKittySharedQueryId).starts_with("OK")) answers->kittyShared = true;
    // Only a picture sent through shared memory is answered, and then only
    // when it failed (a terminal that can open the question's tiny object
    // and not the pictures'): they go the direct way from now on.
    const uint32_t id = KittyAnswerId(reply);
    if (id >= kFirstKittyPictureId && !KittyAnswer(reply, ("i=" + std::to_string(id)).c_str()).starts_with("OK"))
      answers->kittyShared = false;
  }
}

std::string FirstQuery() { return "\x1b[>c\x1b[16t\x1b[14t\x1b[c"; }

std::string KittyQuery() {
  // A 1x1 picture queried, not shown, sent with it and through shared
  // memory; the attributes after them end the wait on a terminal that
  // does not answer.
  std::string out = std::string("\x1b_G") + kKittyQueryId + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  EndKittyQuery();
  const std::string name = MakeSharedPixels(
      3, [](void*, uint8_t* bytes) { std::memset(bytes, 0x80, 3); }, nullptr);
  if (!name.empty()) {
    out += std::string("\x1b_G") + kKittySharedQueryId + ",s=1,v=1,a=q,t=s,f=24;" + SharedPixelsPayload(name) +
           "\x1b\\";
    std::lock_guard lock(queryObjectMutex);
    queryObject = name;
  }
  return out + "\x1b[c";
}

void EndKittyQuery() {
  std::string name;
  {
    std::lock_guard lock(queryObjectMutex);
    name.swap(queryObject);
  }
  if (!name.empty()) ReleaseSharedPixels(name);
}

bool IsKittySharedAnswer(const std::string& reply) { return !KittyAnswer(reply, kKittySharedQueryId).empty(); }

bool AskKitty(std::optional<TerminalGraphics> asked, const TerminalHints& hints, const TerminalAnswers& first) {
  const bool multiplexer = hints.multiplexer || first.kind == 84 || first.kind == 83;
  return !asked && first.attributes && !multiplexer && !hints.printsUnknownStrings;
}

TerminalGraphics ChooseTerminalGraphics(std::optional<TerminalGraphics> asked, const TerminalHints& hints,
                                        const TerminalAnswers& answers, bool cellSizeKnown) {
  if (asked) return *asked;
  // Pixels of an unknown size could run off the screen.
  if (!cellSizeKnown) return TerminalGraphics::Symbols;
  const bool multiplexer = hints.multiplexer || answers.kind == 84 || answers.kind == 83;
  if (answers.kitty && !multiplexer) return TerminalGraphics::Kitty;
  // In tmux this is tmux's own word: it lists sixel only when it draws them.
  if (answers.sixel) return TerminalGraphics::Sixel;
  return TerminalGraphics::Symbols;
}

TerminalQueryResult QueryTerminal(TerminalLine line, std::optional<TerminalGraphics> asked, const TerminalHints& hints,
                                  std::chrono::milliseconds patience) {
  TerminalQueryResult result;
  TerminalInputReader* reader = line.reader;
  // One round: the question out, then everything read until the primary
  // attributes are in or patience runs out. An answer cut off there is kept
  // in the reader for the keys that follow.
  auto round = [&](const std::string& question) {
    reader->AnswerDue();
    if (!WriteAll(line.out, question)) return false;
    bool attributes = false;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!attributes) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd wait{line.in, POLLIN, 0};
      const int ready = ::poll(&wait, 1, static_cast<int>(left) + 1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char bytes[512];
      const ssize_t n = ::read(line.in, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      const TerminalInput input = reader->Read(std::string_view(bytes, static_cast<size_t>(n)));
      for (const std::string& reply : input.replies) {
        ReadTerminalAnswer(reply, &result.answers);
        if (IsPrimaryAttributes(reply)) attributes = true;
      }
      result.typed.keys.insert(result.typed.keys.end(), input.keys.begin(), input.keys.end());
      if (input.stopStatus >= 0 && result.typed.stopStatus < 0) result.typed.stopStatus = input.stopStatus;
    }
    return attributes;
  };
  round(FirstQuery());
  // Answered in order: with the attributes in, the object was read if it
  // ever will be. Else a late answer or the time bound releases it.
  if (AskKitty(asked, hints, result.answers) && round(KittyQuery())) EndKittyQuery();
  return result;
}

TerminalLayout MeasureTerminal(int fd, const TerminalAnswers& answers) {
  TerminalLayout layout;
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    layout.columns = size.ws_col;
    layout.rows = size.ws_row;
    // Some terminals count their inner border in; whole cells are what fits.
    if (size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
      layout.cellWidth = size.ws_xpixel / size.ws_col;
      layout.cellHeight = size.ws_ypixel / size.ws_row;
      return layout;
    }
  }
  if (answers.cellWidth > 0 && answers.cellHeight > 0) {
    layout.cellWidth = answers.cellWidth;
    layout.cellHeight = answers.cellHeight;
  } else if (answers.areaWidth >= layout.columns && answers.areaHeight >= layout.rows) {
    layout.cellWidth = answers.areaWidth / layout.columns;
    layout.cellHeight = answers.areaHeight / layout.rows;
  }
  return layout;
}
