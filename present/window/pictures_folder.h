// Where a person's screenshots go: the desktop's pictures folder, as file
// managers and other programs find it.
#pragma once

#include <functional>
#include <string>

// $XDG_PICTURES_DIR, else XDG_PICTURES_DIR from the user's
// ~/.config/user-dirs.dirs (its "$HOME/..." form expanded), else ~/Pictures,
// else "" for the current folder; only a folder that exists counts.
std::string PicturesFolder();

// The same choice from the given environment; `userDirs` is the text of
// user-dirs.dirs ("" if none) and `isFolder` says whether a path is a folder.
std::string ChoosePicturesFolder(const char* xdgPictures, const char* home, const std::string& userDirs,
                                 const std::function<bool(const std::string&)>& isFolder);
