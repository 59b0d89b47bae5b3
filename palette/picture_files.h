// The show's data files: pictures as raw screen memory behind a 7-byte
// header (.bsv), palettes as 256 R, G, B bytes (.pal).
#pragma once

#include <string>

// Both take the name as the show holds it ("dat\\logo.bsv"); the backslash is
// turned into the host's separator.
void LoadPicture(const std::string& path);
void LoadPalette(const std::string& path);

// "dat\\1.bsv" -> "dat/1.bsv", below the data folder when one is set.
std::string HostPath(const std::string& path);

// The folder the show's names are taken relative to, instead of the current
// one; only the start of the path changes, the show's names stay as they are.
void SetDataFolder(const std::string& folder);
