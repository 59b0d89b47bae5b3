/*
 * Picks a folder from three sources in turn, passing over a candidate that is not a folder on
 * disk. PicturesFolder collects the environment values and the text of user-dirs.dirs, then hands
 * them with a disk test to ChoosePicturesFolder. That function reads neither environment nor disk
 * itself, so its result depends on its arguments alone.
 */
#include "present/window/pictures_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {
bool Set(const char* v) { return v != nullptr && *v != '\0'; }

// XDG_PICTURES_DIR="$HOME/Pictures" from user-dirs.dirs, with $HOME expanded.
std::string FromUserDirs(const std::string& text, const std::string& home) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The length test keeps the key's own opening quote from passing as the closing one; a
    // commented-out line fails the prefix match.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // With home /home/u, "$HOME/Art" becomes /home/u/Art: the five characters of $HOME are
    // replaced.
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value;
  }
  return "";
}
}  // namespace

std::string ChoosePicturesFolder(const char* xdgPictures, const char* home, const std::string& userDirs,
                                 const std::function<bool(const std::string&)>& isFolder) {
  if (Set(xdgPictures) && isFolder(xdgPictures)) return xdgPictures;
  // A null home must stop here, since strings are built from it below.
  if (!Set(home)) return "";
  const std::string configured = FromUserDirs(userDirs, home);
  // A pictures folder set to the home folder itself means "no such folder".
  if (!configured.empty() && configured != home && configured != std::string(home) + "/" && isFolder(configured))
    return configured;
  const std::string pictures = std::string(home) + "/Pictures";
  return isFolder(pictures) ? pictures : "";
}

std::string PicturesFolder() {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string userDirs;
  if (Set(config) || Set(home)) {
    const std::string path = (Set(config) ? std::string(config) : std::string(home) + "/.config") + "/user-dirs.dirs";
    std::ifstream in(path);
    std::stringstream text;
    // A file that cannot be opened leaves the text empty, which counts as no setting.
    text << in.rdbuf();
    userDirs = text.str();
  }
  return ChoosePicturesFolder(std::getenv("XDG_PICTURES_DIR"), home, userDirs, [](const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
  });
}
