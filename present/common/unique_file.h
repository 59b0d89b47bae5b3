// A working file of the program's own: created under a fresh name beside
// the file it is to become, written whole, then renamed into place. O_EXCL
// never opens what is already there, so neither a link nor someone's own
// file under a name alike is ever written into.
#pragma once

#include <string>

// Creates `stem` followed by six random letters and digits, in `folder` (an
// open folder, or AT_FDCWD with a stem that is a path), open for writing
// with the permissions the umask gives any new file. Returns the descriptor
// and sets *name, or returns -1 with errno set.
int CreateUniqueFile(int folder, const std::string& stem, std::string* name);

// The working file for `file` (a path), beside it: its name cut so that
// the working name is one the file system takes whenever the file's is,
// then ".partial-" and six letters. As CreateUniqueFile.
int CreateWorkingFile(const std::string& file, std::string* name);
