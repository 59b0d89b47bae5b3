#include "present/terminal/terminal_pixels.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <glib.h>
#include <libdeflate.h>

#include "present/common/viewer_overlay.h"
#include "present/terminal/chafa_handles.h"
#include "present/terminal/shared_pixels.h"
#include "present/terminal/terminal_detect.h"

extern char** environ;

namespace {
// A sixel is six pixel rows; an image of another height loses its last rows.
int RoundUpToSixels(int pixels) { return (pixels + 5) / 6 * 6; }

// The terminal's entry in chafa's database, with the standard sequences
// where it lacks them (xterm's has no sixels: it draws them only when
// started as a VT340). kitty graphics are written here, compressed.
ChafaHandle<ChafaTermInfo> PixelTermInfo() {
  ChafaHandle<ChafaTermInfo> info(chafa_term_db_detect(chafa_term_db_get_default(), environ));
  ChafaHandle<ChafaTermInfo> standard(chafa_term_info_new());
  chafa_term_info_set_seq(standard.get(), CHAFA_TERM_SEQ_BEGIN_SIXELS, "\x1bP%1;%2;%3q", nullptr);
  chafa_term_info_set_seq(standard.get(), CHAFA_TERM_SEQ_END_SIXELS, "\x1b\\", nullptr);
  chafa_term_info_supplement(info.get(), standard.get());
  return info;
}
}  // namespace

struct PixelPicture::Chafa {
  ChafaHandle<ChafaTermInfo> info = PixelTermInfo();
  // A canvas for each height of band sent so far.
  std::map<int, ChafaHandle<ChafaCanvas>> canvases;
  // kitty's bands compressed at the fastest level.
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> deflate{libdeflate_alloc_compressor(1),
                                                                                   libdeflate_free_compressor};
};

PixelPicture::PixelPicture(TerminalGraphics graphics, const TerminalLayout& layout, Aspect aspect, PictureLook look,
                           bool shared)
    : graphics_(graphics), shared_(shared && graphics == TerminalGraphics::Kitty),
      cellWidth_(layout.cellWidth > 0 ? layout.cellWidth : 10),
      cellHeight_(layout.cellHeight > 0 ? layout.cellHeight : 20), frame_(kScreenBytes),
      chafa_(std::make_unique<Chafa>()) {
  UseOneChafaThread();
  const int cw = cellWidth_, ch = cellHeight_;
  const bool sixel = graphics == TerminalGraphics::Sixel;
  // A sixel image that reaches the last row scrolls the screen by a line
  // (the cursor goes to the row below it); kitty is told not to move it.
  const int usableRows = sixel ? std::max(1, layout.rows - 1) : std::max(1, layout.rows);
  const int areaHeight = usableRows * ch;
  if (sixel) {
    // Sixels start at a cell's corner and come in bands of six rows, of
    // which the last must stay above the last row: a picture that would
    // pass it is fitted a few pixels smaller.
    for (int slack = 0; slack <= 6; ++slack) {
      picture_ = FitPicture(std::max(1, layout.columns) * cw, areaHeight - slack, aspect);
      imageColumn_ = picture_.x / cw;
      imageRow_ = picture_.y / ch;
      offsetX_ = picture_.x - imageColumn_ * cw;
      offsetY_ = picture_.y - imageRow_ * ch;
      imageHeight_ = RoundUpToSixels(offsetY_ + picture_.height);
      if (imageRow_ * ch + imageHeight_ <= areaHeight) break;
    }
    imageWidth_ = offsetX_ + picture_.width;
  } else {
    picture_ = FitPicture(std::max(1, layout.columns) * cw, areaHeight, aspect);
    imageColumn_ = picture_.x / cw;
    imageRow_ = picture_.y / ch;
    placeX_ = picture_.x - imageColumn_ * cw;
    placeY_ = picture_.y - imageRow_ * ch;
    imageWidth_ = picture_.width;
    imageHeight_ = picture_.height;
  }
  const int left = imageColumn_ * cw + placeX_, top = imageRow_ * ch + placeY_;
  coveredColumn_ = (left + cw - 1) / cw;
  coveredRow_ = (top + ch - 1) / ch;
  coveredColumns_ = std::max(0, (left + imageWidth_) / cw - coveredColumn_);
  coveredRows_ = std::max(0, (top + imageHeight_) / ch - coveredRow_);
  image_.assign(static_cast<size_t>(imageWidth_) * imageHeight_, 0xFF000000u);
  if (!sixel) {
    // The first band ends where the picture's first row of cells does.
    for (int top = 0; top < imageHeight_ && (top == 0 || !shared_); top = (top + placeY_) / ch * ch + ch - placeY_)
      kittyBands_.push_back(top);
    kittyBands_.push_back(imageHeight_);
    kittyIds_.assign(kittyBands_.size() - 1, 0);
    // Ids of their own for each picture, so one made for a new size never
    // takes over the images of the one before it; above the questions'
    // ids, so an answer about an image is never read as theirs.
    static std::atomic<uint32_t> nextKittyIds{kFirstKittyPictureId};
    firstKittyId_ = nextKittyIds.fetch_add(2 * static_cast<uint32_t>(kittyIds_.size()));
  }
  crt_ = look == PictureLook::Crt && picture_.height >= kMinCrtRecordScale * kScreenHeight;
}

PixelPicture::~PixelPicture() = default;

bool PixelPicture::Covers(int column, int row) const {
  return column >= coveredColumn_ && column < coveredColumn_ + coveredColumns_ && row >= coveredRow_ &&
         row < coveredRow_ + coveredRows_;
}

std::string PixelPicture::MoveTo(int imageTop) const {
  char move[32];
  std::snprintf(move, sizeof move, "\x1b[%d;%dH", imageRow_ + imageTop / cellHeight_ + 1, imageColumn_ + 1);
  return move;
}

std::string PixelPicture::Draw(const Frame& frame, const std::vector<std::string>& overlay) {
  for (int i = 0; i < kScreenBytes; ++i) {
    const uint8_t* c = &frame.colours[3 * frame.pixels[i]];
    frame_[i] = 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
  }
  uint32_t* corner = image_.data() + static_cast<size_t>(offsetY_) * imageWidth_ + offsetX_;
  const PixelRows picture{corner, imageWidth_, picture_.width, picture_.height};
  scaler_.Scale(frame_.data(), kScreenWidth, kScreenHeight, picture);
  // Under the overlay: the status line is the viewer's, not the monitor's.
  if (crt_) crtFilter_.Apply(picture, kScreenWidth, kScreenHeight);
  if (!overlay.empty()) {
    const OverlayPicture lines = DrawOverlayLines(overlay);
    const PictureRect inImage{offsetX_, offsetY_, picture_.width, picture_.height};
    BlendOverlay(lines, PlaceOverlay(inImage, lines.width, lines.height),
                 {image_.data(), imageWidth_, imageWidth_, imageHeight_});
  }
  // The pixel rows that differ from what the terminal shows.
  int first = 0, last = imageHeight_ - 1;
  if (valid_) {
    const size_t rowBytes = static_cast<size_t>(imageWidth_) * sizeof(uint32_t);
    auto same = [&](int y) {
      const size_t at = static_cast<size_t>(y) * imageWidth_;
      return std::memcmp(&image_[at], &shown_[at], rowBytes) == 0;
    };
    while (first < imageHeight_ && same(first)) ++first;
    if (first == imageHeight_) return "";
    while (last > first && same(last)) --last;
  }
  std::string out;
  if (graphics_ == TerminalGraphics::Kitty) {
    out = Kitty(first, last);
  } else {
    // Whole rows of cells, in whole sixels that stay within the image.
    const int ch = cellHeight_;
    const int bottom = std::min(imageHeight_, (last / ch + 1) * ch);
    int top = first / ch * ch;
    while (top > 0 && top + RoundUpToSixels(bottom - top) > imageHeight_) top -= ch;
    out = Sixels(std::max(0, top), std::min(imageHeight_, RoundUpToSixels(bottom - std::max(0, top))));
  }
  shown_ = image_;
  valid_ = true;
  return out;
}

ChafaCanvas* PixelPicture::Canvas(int pixelMode, int height) {
  auto found = chafa_->canvases.find(height);
  if (found != chafa_->canvases.end()) return found->second.get();
  // Bands come in a few heights; a picture's worth of them is kept.
  if (chafa_->canvases.size() > 16) chafa_->canvases.clear();
  ChafaHandle<ChafaCanvasConfig> config(chafa_canvas_config_new());
  // One "cell" the size of the band: chafa sizes its image by cells.
  chafa_canvas_config_set_geometry(config.get(), 1, 1);
  chafa_canvas_config_set_cell_geometry(config.get(), imageWidth_, height);
  chafa_canvas_config_set_pixel_mode(config.get(), static_cast<ChafaPixelMode>(pixelMode));
  return chafa_->canvases.emplace(height, chafa_canvas_new(config.get())).first->second.get();
}

std::string PixelPicture::Print(ChafaCanvas* canvas) {
  GString* text = chafa_canvas_print(canvas, chafa_->info.get());
  std::string out(text->str, text->len);
  g_string_free(text, TRUE);
  return out;
}

std::string PixelPicture::Sixels(int top, int height) {
  ChafaCanvas* canvas = Canvas(CHAFA_PIXEL_MODE_SIXELS, height);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                               reinterpret_cast<const guint8*>(image_.data() + static_cast<size_t>(top) * imageWidth_),
                               imageWidth_, height, imageWidth_ * 4);
  return MoveTo(top) + Print(canvas);
}

std::string PixelPicture::Kitty(int first, int last) {
  // Each band that holds a changed row is sent anew under the other of its
  // two ids, then its image before is deleted: kitty deletes an image sent
  // again under its own id before the new one is in, which would blink.
  // (Its frame edits, which could send only the rows that changed, put the
  // rows over the whole image in kitty 0.26.)
  std::string out, deleted;
  for (size_t band = 0; band + 1 < kittyBands_.size(); ++band) {
    if (kittyBands_[band + 1] <= first || kittyBands_[band] > last) continue;
    const uint32_t even = firstKittyId_ + 2 * static_cast<uint32_t>(band);
    const uint32_t id = kittyIds_[band] == even ? even + 1 : even;
    out += shared_ ? KittyShared(id) : KittyBand(static_cast<int>(band), id);
    if (kittyIds_[band] != 0) deleted += KittyDelete(kittyIds_[band]);
    kittyIds_[band] = id;
  }
  return out + deleted;
}

namespace {
// kitty's 24-bit RGB from our 0xAARRGGBB: a quarter less to write and for
// it to read than RGBA, and less CPU here than the swap to RGBA took.
void ToRgb(const uint32_t* pixels, size_t count, uint8_t* bytes) {
  for (size_t i = 0; i < count; ++i, bytes += 3) {
    bytes[0] = static_cast<uint8_t>(pixels[i] >> 16);
    bytes[1] = static_cast<uint8_t>(pixels[i] >> 8);
    bytes[2] = static_cast<uint8_t>(pixels[i]);
  }
}
void FillRgb(void* context, uint8_t* bytes) {
  const auto* image = static_cast<const std::vector<uint32_t>*>(context);
  ToRgb(image->data(), image->size(), bytes);
}
// A terminal that falls behind holds up the drawing at this many
// pictures unread, as a full pipe would.
constexpr int kMostSharedWaiting = 3;
// kitty takes an image's base64 in chunks of at most this many bytes.
constexpr size_t kKittyChunk = 4096;
}  // namespace

std::string PixelPicture::KittyBand(int band, uint32_t id) {
  const int top = kittyBands_[static_cast<size_t>(band)];
  const int height = kittyBands_[static_cast<size_t>(band) + 1] - top;
  // Compressed (o=z): the picture's scaled pixels repeat, the CRT look's
  // rows too, so deflate's fastest level makes a fifteenth of the bytes
  // and costs less than the base64 it saves (chafa sends them raw).
  const size_t count = static_cast<size_t>(imageWidth_) * height;
  rgb_.resize(3 * count);
  ToRgb(image_.data() + static_cast<size_t>(top) * imageWidth_, count, rgb_.data());
  packed_.resize(libdeflate_zlib_compress_bound(chafa_->deflate.get(), rgb_.size()));
  const size_t packedSize = libdeflate_zlib_compress(chafa_->deflate.get(), rgb_.data(), rgb_.size(), packed_.data(),
                                                     packed_.size());
  if (packedSize == 0) return "";
  gchar* base64 = g_base64_encode(packed_.data(), packedSize);
  const std::string_view data(base64);
  // Quiet (q=2): no answers into the keyboard input; the cursor stays
  // (C=1), so the last row never scrolls. Band k > 0 starts at the top of
  // the picture's row of cells k.
  char begin[160];
  std::snprintf(begin, sizeof begin, "\x1b[%d;%dH\x1b_Ga=T,i=%u,q=2,C=1,X=%d,Y=%d,f=24,s=%d,v=%d,o=z,m=%d;",
                imageRow_ + band + 1, imageColumn_ + 1, id, placeX_, band == 0 ? placeY_ : 0, imageWidth_, height,
                data.size() > kKittyChunk ? 1 : 0);
  std::string out = begin;
  out.reserve(out.size() + data.size() + (data.size() / kKittyChunk + 1) * 12);
  for (size_t at = 0; at < data.size(); at += kKittyChunk) {
    if (at > 0) out += at + kKittyChunk < data.size() ? "\x1b_Gm=1;" : "\x1b_Gm=0;";
    out += data.substr(at, kKittyChunk);
    out += "\x1b\\";
  }
  g_free(base64);
  return out;
}

std::string PixelPicture::KittyShared(uint32_t id) {
  WaitForSharedPixels(kMostSharedWaiting, kSharedPixelsBound);
  const std::string name = MakeSharedPixels(image_.size() * 3, FillRgb, &image_);
  // No room in /dev/shm: this picture goes the direct way.
  if (name.empty()) return KittyBand(0, id);
  // Its failures answered (q=1), its successes not: a terminal that took
  // the question's object but cannot take these gets the pictures the
  // direct way from then on (ReadTerminalAnswer).
  char escape[160];
  std::snprintf(escape, sizeof escape, "\x1b_Ga=T,i=%u,q=1,C=1,X=%d,Y=%d,f=24,s=%d,v=%d,t=s;", id, placeX_, placeY_,
                imageWidth_, imageHeight_);
  return MoveTo(0) + escape + SharedPixelsPayload(name) + "\x1b\\";
}

std::string PixelPicture::KittyDelete(uint32_t id) const {
  char remove[64];
  // Upper-case I: the image's data goes too, not only its placement.
  std::snprintf(remove, sizeof remove, "\x1b_Ga=d,d=I,i=%u,q=2\x1b\\", id);
  return remove;
}

std::string PixelPicture::Remove() {
  valid_ = false;
  std::string out;
  for (uint32_t& id : kittyIds_) {
    if (id != 0) out += KittyDelete(id);
    id = 0;
  }
  return out;
}
