#include "machine/runtime/interruptible_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "machine/program_exit.h"

namespace {
using Clock = std::chrono::steady_clock;

// A FIFO opened for writing before anyone reads it cannot be waited on
// with poll: it is tried again this often.
constexpr auto kReaderPollInterval = std::chrono::milliseconds(50);

[[maybe_unused]] int MillisecondsLeft(const WaitDeadline& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}
}  // namespace

WaitEnd WaitForDescriptor(int fd, short events, WaitDeadline deadline) {
#ifdef __EMSCRIPTEN__
  // The page's files are all in memory: nothing there ever waits.
  (void)fd, (void)events, (void)deadline;
  return WaitEnd::Ready;
#else
  for (;;) {
    if (StopDue()) return WaitEnd::Stopped;
    pollfd waits[2] = {{fd, events, 0}, {StopWakeFd(), POLLIN, 0}};
    const int timeout = MillisecondsLeft(deadline);
    const int ready = ::poll(waits, 2, timeout);
    if (ready < 0 && errno != EINTR) return WaitEnd::Ready;  // for the read or write to say why
    if (waits[0].revents != 0) return WaitEnd::Ready;
    if (ready == 0 && timeout >= 0 && Clock::now() >= *deadline) return WaitEnd::TimedOut;
    // The wake byte of a stop already taken lingers until its taker clears
    // it, on the machine's own thread: not a reason to spin.
    if (waits[1].revents != 0 && !StopDue()) ::poll(nullptr, 0, 1);
  }
#endif
}

bool WriteAllUnlessStopped(int fd, const void* data, size_t size, WaitDeadline deadline) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n >= 0) {
      bytes += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) {
      if (StopDue()) return false;
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    switch (WaitForDescriptor(fd, POLLOUT, deadline)) {
      case WaitEnd::Ready:
        break;
      case WaitEnd::Stopped:
        errno = EINTR;
        return false;
      case WaitEnd::TimedOut:
        errno = ETIMEDOUT;
        return false;
    }
  }
  return true;
}

ssize_t ReadUnlessStopped(int fd, void* data, size_t size) {
  for (;;) {
    // A regular file is always ready; a FIFO nobody has opened to write
    // yet would read as empty without this wait.
    if (WaitForDescriptor(fd, POLLIN) == WaitEnd::Stopped) {
      errno = EINTR;
      return -1;
    }
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0) return n;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

int OpenToReadWithoutWaiting(const char* path, int flags) {
  int fd;
  do fd = ::open(path, flags | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenToWriteUnlessStopped(const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path, flags | O_NONBLOCK, mode);
    if (fd >= 0 || (errno != ENXIO && errno != EINTR)) return fd;
    // ENXIO: a FIFO without a reader yet.
    if (WaitForDescriptor(-1, 0, Clock::now() + kReaderPollInterval) == WaitEnd::Stopped) {
      errno = EINTR;
      return -1;
    }
  }
}
