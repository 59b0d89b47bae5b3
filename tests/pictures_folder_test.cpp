// Where screenshots go: the first pictures folder that exists.
#include <gtest/gtest.h>

#include <set>

#include "present/window/pictures_folder.h"

// The candidates are tried in order: the environment's folder, the user-dirs entry, then Pictures
// under home. An empty result means that none of them can be used.
TEST(PicturesFolder, TheFirstThatExistsOfTheEnvironmentTheUserDirsAndHomePictures) {
  // The comment and the desktop entry must be skipped to reach the pictures line.
  const std::string dirs = "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  const struct {
    const char* name;
    const char* xdg;
    // Null stands for no home. Taking it as empty text would turn the last candidate into
    // /Pictures, which exists in that case but must not be chosen.
    const char* home;
    std::string userDirs;
    std::set<std::string> folders;  // what exists
    std::string expected;
  } cases[] = {
      {"environment first", "/shots", "/home/a", dirs, {"/shots", "/home/a/Bilder", "/home/a/Pictures"}, "/shots"},
      {"environment names no folder", "/gone", "/home/a", dirs, {"/home/a/Bilder"}, "/home/a/Bilder"},
      {"user-dirs with $HOME", nullptr, "/home/a", dirs, {"/home/a/Bilder", "/home/a/Pictures"}, "/home/a/Bilder"},
      {"user-dirs absolute", nullptr, "/home/a", "XDG_PICTURES_DIR=\"/data/pics\"\n", {"/data/pics"}, "/data/pics"},
      {"user-dirs set to home means none",
       nullptr,
       "/home/a",
       "XDG_PICTURES_DIR=\"$HOME/\"\n",
       {"/home/a/", "/home/a"},
       ""},
      {"~/Pictures", nullptr, "/home/a", "", {"/home/a/Pictures"}, "/home/a/Pictures"},
      {"nothing exists: the current folder", nullptr, "/home/a", dirs, {}, ""},
      {"no home", nullptr, nullptr, dirs, {"/Pictures"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Existence is answered from the case's own set, so the real disk plays no part.
    const auto exists = [&](const std::string& path) { return c.folders.count(path) > 0; };
    EXPECT_EQ(ChoosePicturesFolder(c.xdg, c.home, c.userDirs, exists), c.expected);
  }
}
