// The mean brightness of a picture's rows by their place in a period of
// rows: how scanlines show in a screenshot or a video frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `rgb` is width x height, three bytes a pixel; rows [top, bottom) counted.
inline std::vector<double> RowPhaseMeans(const std::string& rgb, int width, int top, int bottom, int period) {
  std::vector<double> sums(period), counts(period);
  for (int y = top; y < bottom; ++y) {
    double sum = 0;
    for (int i = 0; i < 3 * width; ++i) sum += static_cast<uint8_t>(rgb[static_cast<size_t>(y) * 3 * width + i]);
    sums[(y - top) % period] += sum / (3 * width);
    counts[(y - top) % period] += 1;
  }
  for (int i = 0; i < period; ++i) sums[i] /= counts[i] > 0 ? counts[i] : 1;
  return sums;
}
