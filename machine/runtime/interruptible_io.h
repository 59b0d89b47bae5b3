// Reads, writes and waits that end when a stop is due (a key, a closed
// window, a signal, an output that failed; see program_exit.h): a pipe, a
// FIFO or a child process whose other end never answers must not hold the
// program. Each gives up with errno EINTR then; on a regular file none of
// them ever waits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>

using WaitDeadline = std::optional<std::chrono::steady_clock::time_point>;

enum class WaitEnd { Ready, Stopped, TimedOut };
// Until fd has one of `events` (POLLIN, POLLOUT; a hang-up or an error
// counts as ready, for the read or write to say), a stop is due, or the
// deadline passes.
WaitEnd WaitForDescriptor(int fd, short events, WaitDeadline deadline = std::nullopt);

// All of `size` bytes to fd, blocking or not. False with errno: EINTR when a
// stop came first, ETIMEDOUT at the deadline, else the write's own (EPIPE
// when the reader went away).
bool WriteAllUnlessStopped(int fd, const void* data, size_t size, WaitDeadline deadline = std::nullopt);

// Up to `size` bytes once there are some, 0 at the end; -1 with errno EINTR
// when a stop came first. A FIFO is waited on before it is read, so one
// whose writer has not come yet is not taken for empty.
ssize_t ReadUnlessStopped(int fd, void* data, size_t size);

// open(2) for reading that does not wait for a FIFO's writer; the
// descriptor is non-blocking, for ReadUnlessStopped.
int OpenToReadWithoutWaiting(const char* path, int flags);
// open(2) for writing that waits for a FIFO's reader only until a stop is
// due (-1, EINTR); the descriptor is non-blocking, for WriteAllUnlessStopped.
int OpenToWriteUnlessStopped(const char* path, int flags, mode_t mode);
