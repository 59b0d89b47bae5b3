// Bytes typed on a terminal as the PC's key presses, and the terminal's
// answers to our questions (terminal_detect.h) picked out from among them.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// Ctrl+C and Esc end the program instead of reaching it (stop status 130
// and 0; -1 when neither was typed); Ctrl+Z stops it, as a shell's job.
// The bytes after any of them are not keys for the show.
struct TerminalInput {
  std::vector<std::string> keys;
  int stopStatus = -1;
  bool suspend = false;
  // Whole answers, from their Esc on: device attributes, window reports, and
  // strings (APC, DCS, OSC). An answer late for its question must not be
  // taken for Esc and keys.
  std::vector<std::string> replies;
};
// Whether an answer is the primary device attributes (CSI ? ... c), which
// every terminal gives and which comes last of the answers to a question.
bool IsPrimaryAttributes(std::string_view reply);

// Bytes that are all there will be: a sequence cut off at their end is
// taken as it stands (a lone Esc is the Esc key, a cut answer is dropped).
TerminalInput ParseTerminalInput(std::string_view bytes);

// Bytes as they come, in pieces. A terminal may send one answer in two
// writes, and a read can end inside a sequence (a slow link, a busy machine);
// taken alone, its Esc would end the show and the rest would be typed. The
// reader keeps a begun sequence until its end arrives. What it holds is
// parsed as it stands (Flush) only once Patience passes with nothing more.
class TerminalInputReader {
 public:
  TerminalInput Read(std::string_view bytes);
  bool Holding() const { return !held_.empty(); }
  std::chrono::milliseconds Patience() const;
  TerminalInput Flush();
  // A question sent: its primary attributes answer is due. From any thread.
  void AnswerDue() { awaited_.fetch_add(1); }

 private:
  std::string held_;
  std::atomic<int> awaited_{0};
};

// How long a lone Esc waits to be the Esc key, and a begun sequence (or an
// Esc while answers are due) for its rest.
constexpr std::chrono::milliseconds kLoneEscapeWait{150};
constexpr std::chrono::milliseconds kSequenceWait{1000};
