// One way of drawing the window's picture, chosen when the window opens:
// through an SDL renderer on the graphics processor (gpu_drawing.h), or by
// the CPU straight into the window's own memory (software_drawing.h). Both
// draw the frame sharp at 4:3 in the largest rectangle the window holds,
// black bars around it, the viewer's lines over its bottom.
#pragma once

#include <string>
#include <vector>

#include "present/common/frame_copy.h"

// The viewer's lines as the presenter has them now; `changed` when they
// differ from the last drawn.
struct OverlayText {
  const std::vector<std::string>& lines;
  bool changed = false;
};

class WindowDrawing {
 public:
  virtual ~WindowDrawing() = default;
  // The frame (nullptr: none yet, all black) and the lines, then shown.
  virtual void Draw(const FrameCopy* frame, const OverlayText& overlay) = 0;
  // The size drawn at, in pixels (more than the window's on a high-density screen).
  virtual void OutputSize(int* width, int* height) = 0;
  // The graphics device lost what it held: remake it at the next Draw.
  virtual void Reset() {}
};
