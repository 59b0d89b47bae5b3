#include "palette/picture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/program_exit.h"
#include "machine/runtime/error_report.h"
#include "machine/runtime/interruptible_io.h"
#include "machine/vga/video_memory.h"
#include "palette/palette_table.h"

namespace {
// Closes the descriptor however the load ends, the error report included.
struct FileHandle {
  int fd = -1;
  explicit FileHandle(int d) : fd(d) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

bool FolderExists(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The run-time's message for a file that could not be opened.
const char* OpenFailureMessage(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return FolderExists(path) ? "File not found" : "Path not found";
    case ENOTDIR:
      return "Path not found";
    case EACCES:
    case EPERM:
      return "Permission denied";
    default:
      return "Path/File access error";  // a folder, a symlink loop, ...
  }
}

// Reads up to n bytes; returns how many arrived, or -1 when the medium failed.
// A FIFO in the file's place is waited on only until a stop comes.
ssize_t ReadFully(int fd, uint8_t* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ReadUnlessStopped(fd, out + got, n - got);
    if (r < 0 && errno == EINTR) CheckStopRequest();
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// A picture part that does not arrive whole, whether the file is short or
// the medium fails, is "Bad file mode"; the bytes that came stay in place.
void ReadPicturePart(int fd, uint8_t* out, size_t n, uint16_t address, const std::string& path) {
  if (ReadFully(fd, out, n) != static_cast<ssize_t>(n)) FatalError("Bad file mode", address, path);
}

// Without waiting for a writer if the name is a FIFO's: the reads wait, and
// a stop ends them.
int OpenForReading(const std::string& path) { return OpenToReadWithoutWaiting(path.c_str(), O_RDONLY | O_CLOEXEC); }

bool IsDirectory(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the show's relative names start; empty is the current folder.
std::string dataFolder;
}  // namespace

void SetDataFolder(const std::string& folder) { dataFolder = folder; }

std::string HostPath(const std::string& path) {
  std::string host = path;
  for (char& c : host)
    if (c == '\\') c = '/';
  if (dataFolder.empty() || host.starts_with('/')) return host;
  return dataFolder + (dataFolder.ends_with('/') ? "" : "/") + host;
}

void LoadPicture(const std::string& path) {
  const std::string host = HostPath(path);
  FileHandle file(OpenForReading(host));
  if (file.fd < 0) FatalError(OpenFailureMessage(errno, host), 0x0131, host);
  if (IsDirectory(file.fd)) FatalError("Path/File access error", 0x0133, host);

  uint8_t header[7];
  ReadPicturePart(file.fd, header, sizeof header, 0x0135, host);
  const unsigned segment = header[1] | header[2] << 8;
  const unsigned offset = header[3] | header[4] << 8;
  const unsigned length = header[5] | header[6] << 8;
  // Only the screen's 64 KiB window may be written; anything else is refused
  // before a byte lands.
  if (segment != kVideoSegment || offset + length > kVideoSegmentBytes) FatalError("Bad file mode", 0x0139, host);
  ReadPicturePart(file.fd, VideoMemory + offset, length, 0x013B, host);
}

void LoadPalette(const std::string& path) {
  const std::string host = HostPath(path);
  // 768 bytes and the one after them: entry 255's B is read as a two-byte word.
  uint8_t bytes[769] = {};
  FileHandle file(OpenForReading(host));
  if (file.fd < 0) {
    const int error = errno;
    if (error != ENOENT) FatalError(OpenFailureMessage(error, host), 0x0141, host);
    if (!FolderExists(host)) FatalError("Path not found", 0x0143, host);
    // A missing palette is created empty, so later runs behave the same. O_EXCL
    // with O_NOFOLLOW never follows a dangling link out of the folder; if the
    // folder is read-only the show goes on with the all-zero palette.
    const int created = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (created >= 0) ::close(created);
  } else {
    if (IsDirectory(file.fd)) FatalError("Path/File access error", 0x0145, host);
    if (ReadFully(file.fd, bytes, sizeof bytes) < 0) FatalError("Device I/O error", 0x0147, host);
  }
  // Each component is the word at its own byte: the next component's byte
  // rides along in the high half until the fade masks it away.
  for (int i = 0; i < 256; ++i) {
    int16_t* components[3] = {&PaletteTable[i].r, &PaletteTable[i].g, &PaletteTable[i].b};
    for (int c = 0; c < 3; ++c) {
      const int k = 3 * i + c;
      *components[c] = static_cast<int16_t>(bytes[k] | bytes[k + 1] << 8);
    }
  }
}
