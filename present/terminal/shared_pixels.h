// Pixels handed to a terminal on this machine through POSIX shared memory
// (kitty graphics' t=s): the terminal reads the object and unlinks it, so
// a refresh costs a name instead of the base64 of its pixels. An object
// the terminal has not taken is unlinked by us: after kSharedPixelsBound,
// when it is no longer wanted, at exit and on a crash's way out, so none
// outlives the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// A new object of `size` bytes, filled by `fill` through a mapping of it;
// its name as the terminal opens it ("/tarnwick2d-<pid>-<n>"), or "" where
// none could be made (no /dev/shm, out of room).
using FillSharedPixels = void (*)(void* context, uint8_t* bytes);
std::string MakeSharedPixels(size_t size, FillSharedPixels fill, void* context);
// Whether the terminal has taken the object (unlinked it).
bool SharedPixelsTaken(const std::string& name);
// The object unlinked if the terminal has not taken it, and forgotten.
void ReleaseSharedPixels(const std::string& name);
// Every object older than `bound` the terminal has not taken, unlinked; the
// taken ones forgotten. How many objects are still waiting for the terminal.
int ReleaseStaleSharedPixels(std::chrono::steady_clock::duration bound);
// Waits (polling) until fewer than `most` objects are waiting for the
// terminal, releasing those older than `bound` meanwhile, or a stop is due.
void WaitForSharedPixels(int most, std::chrono::steady_clock::duration bound);
// Every object not taken, unlinked; async-signal-safe.
void ReleaseAllSharedPixels();

// The base64 of a name, as the payload of a t=s escape.
std::string SharedPixelsPayload(const std::string& name);

// A terminal on this machine reads an object as soon as it parses the
// escape that names it; one that has not in this long lost it (or erred).
constexpr std::chrono::milliseconds kSharedPixelsBound{2000};
