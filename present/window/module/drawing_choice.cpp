#include "present/window/module/drawing_choice.h"

#include <glob.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
bool GpuPresent() {
  glob_t found{};
  const bool any = ::glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 || ::access("/dev/nvidia0", F_OK) == 0;
  globfree(&found);
  return any;
}

// SDL's Wayland driver gives a window no memory to draw into: its window
// surface is itself a texture of an OpenGL renderer, so drawing in software
// would only add a copy.
bool WindowHasMemoryOfItsOwn() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::strcmp(driver, "wayland") != 0;
}

bool RendererChosenByUser() {
  const char* driver = std::getenv("SDL_RENDER_DRIVER");
  return driver != nullptr && *driver != '\0';
}

// An OpenGL renderer on a CPU rasteriser, as on a display without GPU access.
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
  if (name == nullptr) return false;
  const std::string drawnBy(reinterpret_cast<const char*>(name));
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (drawnBy.find(cpu) != std::string::npos) return true;
  return false;
}
}  // namespace

bool SoftwareDrawingFirst() { return WindowHasMemoryOfItsOwn() && !GpuPresent() && !RendererChosenByUser(); }

bool CpuDrawsBetterThan(SDL_Renderer* renderer) {
  return WindowHasMemoryOfItsOwn() && DrawsInSoftware(renderer) && !RendererChosenByUser();
}
