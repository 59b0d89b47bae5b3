// datgen OUTDIR: paints the show's eight data files into OUTDIR. The output
// depends on nothing but this code, so the committed dat/ folder can always be
// made again byte for byte.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/canvas.h"
#include "tools/pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: datgen OUTDIR\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto in = [&](const char* name) { return (folder / name).string(); };

    WritePictureFile(in("1.bsv"), DrawOpeningPicture());

    const PaintedPicture logo = DrawLogoPicture();
    WritePictureFile(in("logo.bsv"), logo.canvas);
    WritePaletteFile(in("logo.pal"), logo.palette);

    const PaintedPicture credits = DrawCreditsPicture();
    WritePictureFile(in("credits.bsv"), credits.canvas);
    WritePaletteFile(in("credits.pal"), credits.palette);

    const PaintedPicture message = DrawMessagePicture();
    WritePictureFile(in("msg.bsv"), message.canvas);
    WritePaletteFile(in("msg.pal"), message.palette);

    WritePictureFile(in("endback.bsv"), DrawEndBackground());
  } catch (const std::exception& failure) {
    std::cerr << "datgen: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
