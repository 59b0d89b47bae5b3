#include "present/common/unique_file.h"

#include <fcntl.h>
#include <sys/random.h>

#include <cerrno>

int CreateUniqueFile(int folder, const std::string& stem, std::string* name) {
  // mkstemp's own loop, but at a folder descriptor and without its fixed
  // 0600: a video or a list is shared like any file the user makes.
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    std::string candidate = stem;
    for (const unsigned char r : random) candidate += kLetters[r % (sizeof kLetters - 1)];
    const int fd = ::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int CreateWorkingFile(const std::string& file, std::string* name) {
  // With ".partial-" and six letters the name stays within the 255 bytes a
  // name may have.
  constexpr size_t kMaxWorkingStem = 255 - 15;
  const size_t slash = file.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return CreateUniqueFile(AT_FDCWD, file.substr(0, base) + file.substr(base, kMaxWorkingStem) + ".partial-", name);
}
