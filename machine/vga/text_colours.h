// The 16 standard colours of the text mode, on the DAC's 6-bit scale: each
// colour's red, green and blue bits at 42, plus 21 on all three for the
// bright eight. Brown is the exception: the adapter's default palette halves
// its green, as the first colour monitors did, so that it is no dark yellow.
#pragma once

#include <cstdint>

constexpr uint8_t kStandardTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
