// Which folder holds the show's dat/: the one named on the command line, the
// current folder, the installed copy beside the program, or the source tree
// the program was built from.
#pragma once

#include <string>
#include <vector>

struct DataFolderChoice {
  std::string folder;               // "" for the current folder as it is
  bool found = false;               // the folder holds dat/
  std::vector<std::string> looked;  // every folder tried, in order
};

// The folders tried when none is named: the current folder, then
// ../share/tarnwick2d beside the program's own folder, then the source tree.
std::vector<std::string> DefaultDataFolders();

// `named` is --data-dir's value or empty. A named folder is used even when it
// holds no dat/, and so is the current folder when no folder holds one: the
// show then stops at its first picture with the report it always gave.
DataFolderChoice ChooseDataFolder(const std::string& named, const std::vector<std::string>& candidates);

// For stderr after that report: where the program looked and how to name the folder.
std::string DataNotFoundHint(const DataFolderChoice& choice);
