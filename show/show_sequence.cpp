#include "show/show_sequence.h"

#include "credits/credits_scroller.h"
#include "credits/farewell_screen.h"
#include "credits/glyph_table.h"
#include "machine/bios/screen_services.h"
#include "machine/clock/machine_clock.h"
#include "machine/runtime/machine.h"
#include "palette/fades.h"
#include "palette/palette_table.h"
#include "palette/picture_files.h"
#include "scenes/fire_scene.h"
#include "scenes/torus_scene.h"
#include "scenes/tunnel_scene.h"
#include "show/sections.h"

void ResetShowState(MachineTime startTimeOfDay) {
  ResetMachine(startTimeOfDay);
  ResetPaletteTable();
  ResetTorusState();
  ResetGlyphTable();
  ResetSections();
}

namespace {
// Picture first, palette second, then level 0: that call masks the freshly
// loaded words to 6 bits before anything else reads the table.
void LoadPictureSection(const char* picture, const char* palette) {
  LoadPicture(picture);
  LoadPalette(palette);
  FadePalette(0);
}
}  // namespace

void ShowSequence() {
  BeginSection("opening");
  SetScreenMode(ScreenMode::Graphics);
  // The opening picture has no palette of its own: it is seen through a grey
  // ramp, four entries to each of the DAC's 64 levels.
  for (int16_t i = 0; i <= 255; ++i) {
    const int16_t g = i / 4;
    SetDacColour(i, g, g, g);
    PaletteTable[i] = {g, g, g};
  }
  FadePalette(0);
  LoadPicture("dat\\1.bsv");
  FadeIn();
  FadeOut();

  BeginSection("logo");
  LoadPictureSection("dat\\logo.bsv", "dat\\logo.pal");
  FadeIn();
  FadeOut();

  BeginSection("credits-picture");
  LoadPictureSection("dat\\credits.bsv", "dat\\credits.pal");
  FadeIn();
  FadeOut();

  BeginSection("torus-1");
  TorusScene(-30, -5);
  BeginSection("fire");
  FireScene();
  BeginSection("torus-2");
  TorusScene(-5, 20);
  BeginSection("tunnel");
  TunnelScene();
  BeginSection("torus-3");
  TorusScene(20, 45);

  BeginSection("message");
  // Loaded while the third torus run's colours are still up; the level-0
  // fade right after blacks it out.
  LoadPictureSection("dat\\msg.bsv", "dat\\msg.pal");
  FadeIn();
  WaitSeconds(10);
  FadeOut();

  BeginSection("torus-4");
  TorusScene(45, 60);

  BeginSection("fade-to-white");
  FadeToWhite();

  BeginSection("end-credits");
  CreateGlyphTable();
  PrepareEndCredits();
  RunCreditsScroller();

  BeginSection("farewell");
  ShowFarewellScreen();
}
