// Which way of drawing suits the window. Without a graphics processor,
// OpenGL is drawn by the CPU (llvmpipe, softpipe, swrast), at many times the
// cost of putting the finished picture into the window's own memory, which
// the window then shows itself. A renderer the user named (SDL_RENDER_DRIVER)
// is always used.
#pragma once

#include <SDL.h>

// Before any renderer is tried: no graphics processor to be seen.
bool SoftwareDrawingFirst();
// `renderer` is OpenGL on a CPU rasteriser, and the window's memory would do.
bool CpuDrawsBetterThan(SDL_Renderer* renderer);
