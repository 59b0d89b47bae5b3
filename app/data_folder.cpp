/*
 * Finds the folder that holds the show's data. DefaultDataFolders lists the candidates in order of
 * preference, and ChooseDataFolder takes the first with a dat/ in it, noting each one tried so
 * that DataNotFoundHint can name them.
 */
#include "app/data_folder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
bool HoldsData(const std::string& folder) {
  // With an error_code, a folder that cannot be examined counts as holding nothing instead of
  // throwing.
  std::error_code error;
  return fs::is_directory(fs::path(folder.empty() ? "." : folder) / "dat", error);
}

std::string CurrentFolder() {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  return error ? std::string(".") : here.string();
}

// The installed layout: PREFIX/bin/tarnwick2d beside PREFIX/share/tarnwick2d.
std::string InstalledFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return "";
  // Two steps up from the program: /usr/bin/tarnwick2d leads to /usr, then to
  // /usr/share/tarnwick2d.
  return (program.parent_path().parent_path() / "share" / "tarnwick2d").string();
}
}  // namespace

std::vector<std::string> DefaultDataFolders() {
  std::vector<std::string> folders{CurrentFolder()};
  const std::string installed = InstalledFolder();
  if (!installed.empty()) folders.push_back(installed);
#ifdef TARNWICK_SOURCE_DATA_DIR
  folders.push_back(TARNWICK_SOURCE_DATA_DIR);
#endif
  return folders;
}

DataFolderChoice ChooseDataFolder(const std::string& named, const std::vector<std::string>& candidates) {
  DataFolderChoice choice;
  if (!named.empty()) {
    choice.folder = named;
    choice.looked = {named};
    choice.found = HoldsData(named);
    return choice;
  }
  for (size_t i = 0; i < candidates.size(); ++i) {
    choice.looked.push_back(candidates[i]);
    if (HoldsData(candidates[i])) {
      choice.folder = candidates[i];
      choice.found = true;
      return choice;
    }
  }
  // Nothing matched: folder is still "", the current folder, and found is false.
  return choice;
}

std::string DataNotFoundHint(const DataFolderChoice& choice) {
  std::string where;
  for (size_t i = 0; i < choice.looked.size(); ++i) {
    // The last name is joined with "or": "a, b or c".
    if (i > 0) where += i + 1 == choice.looked.size() ? " or " : ", ";
    where += choice.looked[i];
  }
  return "no dat/ folder with the show's data in " + where + "; name the folder that holds dat/ with --data-dir=DIR";
}
