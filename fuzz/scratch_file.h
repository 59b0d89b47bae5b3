// A private scratch file for the loader targets: the loaders read paths, so
// every input makes one round trip through a file, kept on a RAM disk when
// the host has one.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name) {
    // scripts/fuzz names a folder of its own and removes it afterwards, with
    // whatever a killed or crashed run left in it.
    const char* given = std::getenv("TARNWICK_FUZZ_SCRATCH");
    std::error_code error;
    std::string base = given != nullptr ? given : "/dev/shm";
    if (given == nullptr && !std::filesystem::is_directory(base, error))
      base = std::filesystem::temp_directory_path(error).string();
    if (base.empty()) base = "/tmp";
    std::string pattern = base + "/tarnwick-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    folder_ = pattern;
    path_ = folder_ + "/" + name;
  }
  ~ScratchFile() {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }

  // Replaces the file's content with the input; aborts if the host refuses,
  // since a stale file would make every later run meaningless.
  void Write(const uint8_t* data, size_t size) const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  }

  // The name as the show holds it, with a backslash before the file.
  std::string ShowPath() const { return path_.substr(0, folder_.size()) + "\\" + path_.substr(folder_.size() + 1); }

 private:
  std::string folder_;
  std::string path_;
};
