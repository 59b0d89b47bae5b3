// An animated GIF through giflib, written a picture at a time: each one
// only the rectangle that changed, over the last (nothing is disposed), with
// a colour table of its own where its colours are not the first picture's.
// A frame has at most 256 colours, so each picture is exact; a picture
// with more (the mixed lines of a 4:3 enlargement, a text screen averaged
// down) keeps its 256 most used ones and shows the rest as the nearest. It loops
// forever, as clips shared in a chat do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifFileType;

class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();

  // Takes `fd`, an open file, and closes it in Close (or on destruction).
  bool Open(int fd, int width, int height, std::string* error);
  // A picture of 0xAARRGGBB pixels that shows for `delay` hundredths of a second.
  bool Add(const uint32_t* pixels, int delay, std::string* error);
  bool Close(std::string* error);

 private:
  // A rectangle of the picture, in pixels.
  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };
  bool Fail(int code, std::string* error);
  // The rectangle of `pixels` that differs from what is shown.
  Rect Changed(const uint32_t* pixels) const;
  // The index of every pixel of the rectangle into `table_`; whether its
  // colours all fit.
  void Index(const uint32_t* pixels, const Rect& r, bool useGlobal);
  // The same for a rectangle of more than 256 colours.
  void IndexMostUsed(const uint32_t* pixels, const Rect& r);
  // The first picture's colours as the GIF's own, and the screen, which loops.
  bool PutScreen(std::string* error);
  // The indexed rectangle, with its own colour table or none.
  bool PutPicture(const Rect& r, bool local, int delay, std::string* error);

  GifFileType* gif_ = nullptr;
  int width_ = 0, height_ = 0;
  bool first_ = true;
  std::vector<uint32_t> canvas_;  // what the GIF shows so far
  std::vector<uint32_t> global_;  // the first picture's colours
  std::vector<uint32_t> table_;   // the colours of the picture being written
  std::vector<uint8_t> indices_;
  bool overflow_ = false;  // more colours than the table holds
  // Open addressing of colours seen, stamped so it clears in no time.
  struct Slot {
    uint32_t colour;
    uint32_t stamp;
    int index;
  };
  std::vector<Slot> slots_ = std::vector<Slot>(4096);
  uint32_t stamp_ = 0;
};
