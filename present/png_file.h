// Writing frames as PNG files through libpng.
#pragma once

#include <cstdint>
#include <string>

#include "present/rgb_image.h"

// A 320x200 frame as an 8-bit indexed PNG; colours holds the 256 palette
// entries as 8-bit R, G, B.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, const uint8_t* colours, std::string* error);
bool WriteRgbPng(const std::string& path, const RgbImage& image, std::string* error);
