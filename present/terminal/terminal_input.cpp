#include "present/terminal/terminal_input.h"

#include <cstdint>

#include "machine/program_exit.h"

namespace {
// The escape sequences a terminal sends for keys without a character, and
// the BIOS scan code each stands for.
struct SequenceKey {
  const char* sequence;
  uint8_t scanCode;
};
constexpr SequenceKey kSequenceKeys[] = {
    {"[A", 0x48},   {"[B", 0x50},   {"[C", 0x4D},   {"[D", 0x4B},   {"OA", 0x48},   {"OB", 0x50},
    {"OC", 0x4D},   {"OD", 0x4B},   {"[H", 0x47},   {"[F", 0x4F},   {"OH", 0x47},   {"OF", 0x4F},
    {"[1~", 0x47},  {"[4~", 0x4F},  {"[2~", 0x52},  {"[3~", 0x53},  {"[5~", 0x49},  {"[6~", 0x51},
    {"OP", 0x3B},   {"OQ", 0x3C},   {"OR", 0x3D},   {"OS", 0x3E},   {"[15~", 0x3F}, {"[17~", 0x40},
    {"[18~", 0x41}, {"[19~", 0x42}, {"[20~", 0x43}, {"[21~", 0x44}, {"[23~", 0x85}, {"[24~", 0x86},
};

// Whether the sequence whose Esc comes before `rest` has not ended yet:
// Esc last of all, a control sequence without its final byte, SS3 without
// its key, a string without its terminator.
bool SequenceRunsOn(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest[0] == '_' || rest[0] == 'P' || rest[0] == ']') {
    for (size_t j = 1; j < rest.size(); ++j) {
      if (rest[j] == '\a') return false;
      if (rest[j] == 0x1B && j + 1 < rest.size() && rest[j + 1] == '\\') return false;
    }
    return true;
  }
  if (rest[0] == '[') {
    size_t j = 1;
    while (j < rest.size() && static_cast<unsigned char>(rest[j]) >= 0x20 && static_cast<unsigned char>(rest[j]) < 0x40)
      ++j;
    return j == rest.size();
  }
  return rest[0] == 'O' && rest.size() == 1;
}

// Parses `bytes` into keys and answers. Unless `whole`, a sequence that
// runs off the end is left unparsed and *parsed says where it starts.
TerminalInput Parse(std::string_view bytes, bool whole, size_t* parsed) {
  TerminalInput input;
  *parsed = bytes.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x03) {
      input.stopStatus = kInterruptStatus;
      return input;
    }
    if (c == 0x1A) {
      input.suspend = true;
      return input;
    }
    if (c == 0x1B) {
      const std::string_view rest = bytes.substr(i + 1);
      if (!whole && SequenceRunsOn(rest)) {
        *parsed = i;
        return input;
      }
      // Esc on its own, or twice.
      if (rest.empty() || rest[0] == 0x1B) {
        input.stopStatus = 0;
        return input;
      }
      // A string sequence (APC, DCS, OSC) runs to the string terminator or BEL.
      if (rest[0] == '_' || rest[0] == 'P' || rest[0] == ']') {
        size_t end = i + 2;
        while (end < bytes.size() && bytes[end] != '\a' &&
               !(bytes[end] == 0x1B && end + 1 < bytes.size() && bytes[end + 1] == '\\'))
          ++end;
        const size_t after = end >= bytes.size() ? bytes.size() : bytes[end] == '\a' ? end + 1 : end + 2;
        input.replies.emplace_back(bytes.substr(i, after - i));
        i = after - 1;
        continue;
      }
      // Device attributes (CSI ? ... c, CSI > ... c) and window reports (CSI ... t).
      if (rest[0] == '[') {
        size_t end = i + 2;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
               static_cast<unsigned char>(bytes[end]) < 0x40)
          ++end;
        if (end < bytes.size() && (bytes[end] == 'c' || bytes[end] == 't')) {
          input.replies.emplace_back(bytes.substr(i, end + 1 - i));
          i = end;
          continue;
        }
      }
      bool known = false;
      for (const SequenceKey& k : kSequenceKeys) {
        const std::string_view s(k.sequence);
        if (rest.substr(0, s.size()) == s) {
          input.keys.push_back(std::string{'\0', static_cast<char>(k.scanCode)});
          i += s.size();
          known = true;
          break;
        }
      }
      if (known) continue;
      // Any other sequence (or Alt with a key) is skipped whole.
      size_t j = i + 1;
      if (bytes[j] == '[') {
        ++j;
        while (j < bytes.size() && (static_cast<unsigned char>(bytes[j]) < 0x40 || bytes[j] == '[')) ++j;
      } else if (bytes[j] == 'O' && j + 1 < bytes.size()) {
        ++j;
      }
      i = j;
      continue;
    }
    if (c >= 0x80) continue;  // the PC keyboard has no code for it
    if (c == '\r' || c == '\n') {
      input.keys.push_back("\r");
    } else if (c == 0x7F || c == 0x08) {
      input.keys.push_back("\b");
    } else {
      input.keys.push_back(std::string(1, static_cast<char>(c)));
    }
  }
  return input;
}
}  // namespace

bool IsPrimaryAttributes(std::string_view reply) { return reply.starts_with("\x1b[?") && reply.ends_with('c'); }

TerminalInput ParseTerminalInput(std::string_view bytes) {
  size_t parsed = 0;
  return Parse(bytes, true, &parsed);
}

TerminalInput TerminalInputReader::Read(std::string_view bytes) {
  held_.append(bytes);
  size_t parsed = 0;
  TerminalInput input = Parse(held_, false, &parsed);
  held_.erase(0, parsed);
  for (const std::string& reply : input.replies)
    if (IsPrimaryAttributes(reply) && awaited_.load() > 0) awaited_.fetch_sub(1);
  // After a stop the rest is not for the show.
  if (input.stopStatus >= 0 || input.suspend) held_.clear();
  return input;
}

TerminalInput TerminalInputReader::Flush() {
  TerminalInput input = ParseTerminalInput(held_);
  held_.clear();
  return input;
}

std::chrono::milliseconds TerminalInputReader::Patience() const {
  // A person types a lone Esc; the rest of a begun answer or key sequence
  // is on its way, and so may be the rest of an Esc while answers are due.
  return held_ == "\x1b" && awaited_.load() == 0 ? kLoneEscapeWait : kSequenceWait;
}
