// Running the built program as a user would, for end-to-end tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs tarnwick2d in `folder` with `arguments` (already shell-quoted), no input.
// A launcher (e.g. one that drops privileges) goes in front of the program.
inline ProgramRun RunProgram(const std::filesystem::path& folder, const std::string& arguments,
                             const std::string& launcher = "") {
  const std::filesystem::path out = folder / ".stdout", err = folder / ".stderr";
  const std::string command = "cd '" + folder.string() + "' && " + launcher + " '" TARNWICK_BINARY "' " + arguments +
                              " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadWholeFile(out);
  run.err = ReadWholeFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

// A fresh folder with a copy of the shipped data files, removed at the end.
struct ShowFolder {
  std::filesystem::path path;
  explicit ShowFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("tarnwick-" + name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    path = pattern;
    std::filesystem::copy(std::filesystem::path(TARNWICK_SOURCE_DIR) / "dat", path / "dat");
  }
  ~ShowFolder() { std::filesystem::remove_all(path); }
};
