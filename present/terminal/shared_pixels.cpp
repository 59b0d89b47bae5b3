#include "present/terminal/shared_pixels.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <glib.h>

#include "machine/program_exit.h"
#include "present/common/fatal_signals.h"

namespace {
// Room for what a slow terminal may hold back: the picture waits at a few.
constexpr int kSlots = 16;
enum : int { kFree, kLive };
struct Slot {
  std::atomic<int> state{kFree};
  char path[64] = {};  // "/dev/shm" and the name, for the crash's way out
  int fd = -1;         // kept open to see the terminal unlink it
  std::chrono::steady_clock::time_point made;
  const char* Name() const { return path + 8; }
};
Slot slots[kSlots];
std::mutex slotsMutex;
std::atomic<uint32_t> counter{0};

bool Taken(const Slot& slot) {
  struct stat status {};
  return ::fstat(slot.fd, &status) != 0 || status.st_nlink == 0;
}

// Under slotsMutex.
void Forget(Slot& slot, bool unlink) {
  if (unlink && !Taken(slot)) ::shm_unlink(slot.Name());
  ::close(slot.fd);
  slot.fd = -1;
  slot.state.store(kFree);
}

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(ReleaseAllSharedPixels);
    AtFatalSignal(ReleaseAllSharedPixels);
  });
}
}  // namespace

std::string MakeSharedPixels(size_t size, FillSharedPixels fill, void* context) {
  Register();
  std::lock_guard lock(slotsMutex);
  Slot* slot = nullptr;
  for (Slot& s : slots)
    if (s.state.load() == kFree) {
      slot = &s;
      break;
    }
  if (slot == nullptr) return "";
  char name[48];
  // Exclusive: a name left by someone else is never written over.
  int fd = -1;
  for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
    std::snprintf(name, sizeof name, "/tarnwick2d-%d-%u", static_cast<int>(::getpid()), counter.fetch_add(1));
    fd = ::shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return "";
  }
  if (fd < 0) return "";
  std::snprintf(slot->path, sizeof slot->path, "/dev/shm%s", name);
  slot->fd = fd;
  slot->made = std::chrono::steady_clock::now();
  slot->state.store(kLive);
  void* bytes = ::ftruncate(fd, static_cast<off_t>(size)) == 0
                    ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                    : MAP_FAILED;
  if (bytes == MAP_FAILED) {
    Forget(*slot, true);
    return "";
  }
  fill(context, static_cast<uint8_t*>(bytes));
  ::munmap(bytes, size);
  return name;
}

bool SharedPixelsTaken(const std::string& name) {
  std::lock_guard lock(slotsMutex);
  for (Slot& s : slots)
    if (s.state.load() == kLive && name == s.Name()) return Taken(s);
  return true;
}

void ReleaseSharedPixels(const std::string& name) {
  std::lock_guard lock(slotsMutex);
  for (Slot& s : slots)
    if (s.state.load() == kLive && name == s.Name()) Forget(s, true);
}

int ReleaseStaleSharedPixels(std::chrono::steady_clock::duration bound) {
  std::lock_guard lock(slotsMutex);
  const auto now = std::chrono::steady_clock::now();
  int waiting = 0;
  for (Slot& s : slots) {
    if (s.state.load() != kLive) continue;
    if (Taken(s) || now - s.made > bound) Forget(s, true);
    else ++waiting;
  }
  return waiting;
}

void WaitForSharedPixels(int most, std::chrono::steady_clock::duration bound) {
  // A show that is ending waits for nobody.
  while (ReleaseStaleSharedPixels(bound) >= most && !StopDue())
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

void ReleaseAllSharedPixels() {
  // No lock: this may run from a signal handler that interrupted a holder.
  // The name goes, whoever holds it: unlink is async-signal-safe.
  for (Slot& s : slots)
    if (s.state.load() == kLive) ::unlink(s.path);
}

std::string SharedPixelsPayload(const std::string& name) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(name.data()), name.size());
  std::string out(text);
  g_free(text);
  return out;
}
