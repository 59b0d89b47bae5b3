// Box-filter resampling for the presenters: each target pixel is the average
// of the source area it covers, so the 720x400 text screen stays legible at
// 320x200 and a picture shrunk to a terminal keeps its thin lines.
#pragma once

#include "present/common/rgb_image.h"

RgbImage ResampleImage(const RgbImage& source, int width, int height);
