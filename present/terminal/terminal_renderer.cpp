#include "present/terminal/terminal_renderer.h"

#include "present/terminal/terminal_picture.h"

#include <utility>

namespace {
// Synchronized output: a terminal that knows it shows the whole update at
// once (no tearing); the others ignore a private mode they do not know.
constexpr const char* kBeginUpdate = "\x1b[?2026h";
constexpr const char* kEndUpdate = "\x1b[?2026l";
}  // namespace

TerminalRenderer::TerminalRenderer(const TerminalStyle& style, const TerminalLayout& layout)
    : style_(style), frame_(kScreenBytes) {
  Resize(layout);
}

TerminalRenderer::~TerminalRenderer() = default;

void TerminalRenderer::Resize(const TerminalLayout& layout) {
  layout_ = layout;
  canvas_ = std::make_unique<TerminalCanvas>(layout.columns, layout.rows, style_.depth);
  canvas_->TrustSextants(style_.symbols == SymbolSet::Sextants);
  const Aspect aspect = DisplayAspect(ScreenMode::Graphics, style_.squarePixels);
  if (style_.graphics == TerminalGraphics::Symbols) {
    symbols_ = std::make_unique<SymbolPicture>(style_.depth, style_.symbols);
  } else {
    // The image on the screen is the old picture's to take off.
    if (pixels_) removal_ += pixels_->Remove();
    pixels_ = std::make_unique<PixelPicture>(style_.graphics, layout, aspect, style_.look, style_.sharedMemory);
  }
  redrawAll_ = true;
}

int TerminalRenderer::OverlayColumns(const Frame& frame) const {
  if (pixels_ && frame.mode == ScreenMode::Graphics) return pixels_->OverlayColumns();
  return layout_.columns;
}

std::string TerminalRenderer::Draw(const Frame& frame, const std::vector<std::string>& overlay) {
  const bool text = frame.mode == ScreenMode::Text;
  std::string out;
  // From text to pixels: the text under kitty's image would stay there.
  if (pixels_ && lastWasText_ && !text) redrawAll_ = true;
  // From pixels to text: the image lay over cells the canvas took as drawn.
  if (pixels_ && !lastWasText_ && text) canvas_->Invalidate();
  lastWasText_ = text;
  if (redrawAll_) {
    redrawAll_ = false;
    out += std::exchange(removal_, {});
    if (pixels_) {
      out += pixels_->Remove();
      pixels_->Invalidate();
    }
    out += "\x1b[0m\x1b[2J";
    canvas_->Invalidate();
  }
  canvas_->Clear();
  if (text) {
    if (pixels_) out += pixels_->Remove();
    DrawTextScreen(*canvas_, frame);
    DrawOverlay(*canvas_, overlay);
    out += canvas_->Flush();
  } else if (pixels_) {
    // The text first (the bars, and cells the image covers only in part),
    // then the image over it.
    for (int row = 0; row < canvas_->Rows(); ++row)
      for (int column = 0; column < canvas_->Columns(); ++column)
        if (pixels_->Covers(column, row)) canvas_->At(column, row).character = kImageCell;
    out += canvas_->Flush();
    out += pixels_->Draw(frame, overlay);
  } else {
    for (int i = 0; i < kScreenBytes; ++i) {
      const uint8_t* c = &frame.colours[3 * frame.pixels[i]];
      frame_[i] = 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
    }
    const CellRect cells = FitCells(layout_.columns, layout_.rows, layout_.cellWidth, layout_.cellHeight,
                                    DisplayAspect(ScreenMode::Graphics, style_.squarePixels));
    symbols_->Draw(frame_.data(), kScreenWidth, kScreenHeight, *canvas_, cells);
    DrawOverlay(*canvas_, overlay);
    out += canvas_->Flush();
  }
  // Not kitty graphics: kitty ends an update that takes too long, even in
  // the middle of an image, and then prints the rest of its data as text
  // (seen on a loaded machine). Its rows of cells may show a refresh apart.
  if (out.empty() || style_.graphics == TerminalGraphics::Kitty) return out;
  return kBeginUpdate + out + kEndUpdate;
}

std::string TerminalRenderer::Leave() {
  if (!pixels_) return "";
  // Text rubs sixels out; kitty's images are deleted.
  std::string out = std::exchange(removal_, {}) + pixels_->Remove();
  pixels_->Invalidate();
  return out + "\x1b[0m\x1b[2J";
}
