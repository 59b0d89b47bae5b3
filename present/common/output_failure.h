// An output that can no longer take the show (a frame file that cannot be
// written, an encoder that died, a terminal that went away) ends it the same
// way, from whichever thread found out: one line "tarnwick2d: <message>" on
// stderr, and the program ends with kOutputFailedStatus at the machine's
// next wait. What was made so far is no export.
#pragma once

#include <cerrno>
#include <string>

constexpr int kOutputFailedStatus = 1;

// The one rule for a reader that went away: a pipe whose reader stopped
// reading (| head) was the reader's choice, not a failure. That output
// ends quietly, and the show and the other outputs go on.
inline bool ReaderWentAway(int error) { return error == EPIPE; }

void EndShowForFailedOutput(const std::string& message);
