// The one way the program speaks to its user on stderr: a line
// "tarnwick2d: <message>", written whole even when several threads (the
// machine's, a drawing thread, a recorder's) speak at once.
#pragma once

#include <string>

// "tarnwick2d: <message>", for a channel other than stderr (the page's text).
std::string UserLine(const std::string& message);

void ReportToUser(const std::string& message);

// printf's formatting, for a message with numbers in it.
[[gnu::format(printf, 1, 2)]] std::string Formatted(const char* format, ...);
