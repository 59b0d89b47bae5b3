// A graphics frame in real pixels, as sixels made by chafa or kitty graphics:
// the whole 4:3 picture at the terminal's own pixel size, sharp, centred.
// Only the rows of cells that changed are sent again: sixels are drawn over
// the picture in part; in kitty graphics the picture is a stack of images a
// row of cells high, of which those that changed are replaced. A kitty
// terminal on this machine takes the whole picture in one image through
// shared memory instead, so each refresh shows at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine_observer.h"
#include "present/common/crt_look.h"
#include "present/common/presenter_options.h"
#include "present/common/sharp_scaler.h"
#include "present/common/viewport.h"
#include "present/terminal/terminal_detect.h"

struct ChafaCanvas;

class PixelPicture {
 public:
  // `layout` should know its cell size (else 10x20 is taken); `graphics` is
  // Sixel or Kitty. The CRT look is drawn where the picture has at least
  // kMinCrtRecordScale screen rows a source row, as in a recording.
  // `shared`: kitty graphics through shared memory (t=s).
  PixelPicture(TerminalGraphics graphics, const TerminalLayout& layout, Aspect aspect,
               PictureLook look = PictureLook::Sharp, bool shared = false);
  ~PixelPicture();
  PixelPicture(const PixelPicture&) = delete;
  PixelPicture& operator=(const PixelPicture&) = delete;

  // Whether a cell lies wholly under the image: text there must be left
  // alone (it would rub out sixels). Cells it covers in part are the text's,
  // drawn before the image.
  bool Covers(int column, int row) const;
  // The picture's place in the terminal, in pixels.
  const PictureRect& Picture() const { return picture_; }
  // How many of the overlay's characters fit across the picture.
  int OverlayColumns() const { return picture_.width / 8; }

  // The bytes that show a graphics frame with the overlay lines over it.
  std::string Draw(const Frame& frame, const std::vector<std::string>& overlay);
  // The terminal's content is unknown: the next Draw sends all of it.
  void Invalidate() { valid_ = false; }
  // The bytes that take the picture off the screen: kitty keeps images
  // over the text until they are deleted; text rubs out sixels.
  std::string Remove();

 private:
  struct Chafa;
  std::string Sixels(int top, int height);
  std::string Kitty(int first, int last);
  std::string KittyBand(int band, uint32_t id);
  std::string KittyShared(uint32_t id);
  std::string KittyDelete(uint32_t id) const;
  ChafaCanvas* Canvas(int pixelMode, int height);
  std::string Print(ChafaCanvas* canvas);
  std::string MoveTo(int imageTop) const;

  const TerminalGraphics graphics_;
  const bool shared_;
  const int cellWidth_, cellHeight_;
  PictureRect picture_;                   // in the terminal's pixels
  int imageColumn_ = 0, imageRow_ = 0;    // the cell at the image's top left corner
  int placeX_ = 0, placeY_ = 0;           // the image's offset in that cell (kitty)
  int imageWidth_ = 0, imageHeight_ = 0;  // what is sent
  int offsetX_ = 0, offsetY_ = 0;         // the picture in it (sixels start at a cell's corner)
  int coveredColumn_ = 0, coveredRow_ = 0, coveredColumns_ = 0, coveredRows_ = 0;
  std::vector<uint32_t> frame_;          // the frame's 320x200 pixels
  std::vector<uint32_t> image_, shown_;  // to send; as last sent
  std::vector<uint8_t> rgb_, packed_;    // a kitty band's pixels, and compressed
  bool valid_ = false;                   // shown_ is what the terminal shows
  // Kitty: where each band of the image starts (a row of cells each, the
  // first from the picture's top, and one more entry for the image's end;
  // through shared memory one band, the whole image),
  // and the id of each band's image on the screen (0 none); band k takes
  // the ids firstKittyId_ + 2k and the next by turns.
  std::vector<int> kittyBands_;
  std::vector<uint32_t> kittyIds_;
  uint32_t firstKittyId_ = 1;
  SharpScaler scaler_;
  bool crt_ = false;  // the CRT look drawn
  CrtFilter crtFilter_;
  std::unique_ptr<Chafa> chafa_;
};
