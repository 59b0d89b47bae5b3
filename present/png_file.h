// Writing frames as PNG files through libpng.
#pragma once

#include <cstdint>
#include <string>

#include "present/rgb_image.h"

// 6-bit DAC component to 8 bits, rounded: 63 -> 255, 32 -> 130.
constexpr uint8_t DacTo8Bit(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

// A 320x200 frame as an 8-bit indexed PNG whose palette is the DAC.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, const uint8_t* dac, std::string* error);
bool WriteRgbPng(const std::string& path, const RgbImage& image, std::string* error);
