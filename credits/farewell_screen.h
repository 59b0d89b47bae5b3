// The text-mode farewell that stays on the screen when the program ends.
#pragma once

#include <string>
#include <vector>

struct FarewellLine {
  int colour;  // standard text colour 0..15
  std::string text;
};

// The ten rows, top to bottom.
const std::vector<FarewellLine>& FarewellLines();

// Prints the farewell, holds it ten seconds and ends the program (status 0).
void ShowFarewellScreen();
