// The show's data files: pictures as raw screen memory behind a 7-byte
// header (.bsv), palettes as 256 R, G, B bytes (.pal).
#pragma once

#include <string>

// Both take the name as the show holds it ("dat\\logo.bsv"); the backslash is
// turned into the host's separator.
void LoadPicture(const std::string& path);
void LoadPalette(const std::string& path);

// "dat\\1.bsv" -> "dat/1.bsv".
std::string HostPath(const std::string& path);
