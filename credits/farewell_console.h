// The farewell as it stays behind after the program: the ten rows as lines
// for the host's standard output.
#pragma once

#include <string>

// One line per row; with ansiColours each row carries its text colour as an
// SGR escape and a reset at its end.
std::string FarewellConsoleText(bool ansiColours);
