// Ctrl+F5: the picture a person keeps. Not the window's pixels, which have
// whatever odd size the window has, but the frame itself: the sharp 4:3
// picture at the largest whole multiple of 320x240 that fits the window, and
// beside it the frame exactly as the machine holds it, 320x200 with its
// palette (the text screen at its 720x400).
#pragma once

#include <string>

#include "present/common/frame_copy.h"
#include "present/common/rgb_image.h"

// The largest whole number N for which the picture (320N x 240N, or 320N x
// 200N with square pixels) fits the area; at least 1.
int ShotScale(int areaWidth, int areaHeight, bool squarePixels);

// The frame at that scale: every pixel a whole block of N columns, its rows
// spread over 1.2 N lines (N with square pixels), a line shared by two rows
// mixing them by their shares, so the edges stay sharp.
RgbImage SharpPicture(const FrameCopy& frame, int scale, bool squarePixels);

// Saves both files under the next free tarnwick2d-shot-NNNN name in
// `folder`: NNNN.png and NNNN-exact.png. Returns the first one's path, or ""
// with *error set.
std::string SaveScreenshot(const FrameCopy& frame, int scale, bool squarePixels, const std::string& folder,
                           std::string* error);
