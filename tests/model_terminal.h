// A small terminal for the presenter's bytes: cells with their characters
// and colours, sixels drawn on a pixel layer as xterm draws them (text
// rubs them out; an image that reaches the last row scrolls the screen),
// kitty images over the text, sent directly (compressed or not) or
// through shared memory (taken, so unlinked, as kitty does). It notes every byte it does not
// understand, so stray escape text shows up as a fault.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <zlib.h>

// The shared-memory objects the program `pid` made that are still there.
inline std::vector<std::string> SharedObjectsOf(pid_t pid) {
  // On Linux, shared-memory objects show up as files in /dev/shm. The dash after the number keeps
  // process 12 from matching the objects of process 123. If the folder can't be opened the list is
  // empty.
  std::vector<std::string> names;
  const std::string prefix = "tarnwick2d-" + std::to_string(pid) + "-";
  if (DIR* folder = ::opendir("/dev/shm")) {
    while (const dirent* entry = ::readdir(folder))
      if (std::string(entry->d_name).starts_with(prefix)) names.emplace_back(entry->d_name);
    ::closedir(folder);
  }
  return names;
}

// A shared-memory object's bytes, unlinked once read; nullopt where there is none.
inline std::optional<std::string> TakeSharedObject(const std::string& name) {
  const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) return std::nullopt;
  ::shm_unlink(name.c_str());
  // The name is already gone, but the open descriptor keeps the bytes readable until it is closed.
  struct stat status {};
  std::string bytes;
  if (::fstat(fd, &status) == 0) {
    bytes.resize(static_cast<size_t>(status.st_size));
    // One pread may bring less than was asked for, so it is repeated until the object is read,
    // ends early or fails. The string is then cut to what really came.
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return bytes;
}

// Feed takes the program's output and turns it into cells, sixel pixels and kitty images, and
// Pixel puts the three layers together again. Cursor, colours and a half-sent kitty image carry
// over from one Feed to the next, but an escape sequence or a UTF-8 character must arrive whole
// within one call.
struct ModelTerminal {
  // The colours are those on show: reverse video is already worked in when the cell is written.
  struct Cell {
    uint32_t character = ' ';
    uint32_t foreground = 0xFFFFFF;  // 0xRRGGBB as shown
    uint32_t background = 0x000000;
  };
  // The image's top left corner is x, y pixels into the cell at column, row. Width and height are
  // in pixels, and the pixels run row by row.
  struct KittyImage {
    int column = 0, row = 0, x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
  };

  int columns, rows, cellWidth, cellHeight;
  std::vector<Cell> cells;
  // The top byte tells a black sixel (0xFF000000) from no sixel at all (0).
  std::vector<uint32_t> sixels;  // 0xFFRRGGBB where a sixel is shown, 0 elsewhere
  // Keyed by the image id the program chose, so sending an id again replaces its image.
  std::map<uint32_t, KittyImage> kitty;
  int kittyShownInUpdate = 0;       // images sent inside a synchronized update
  std::vector<std::string> faults;  // what it did not understand, or a scroll
  int sixelImages = 0, kittyImages = 0, sixelRows = 0;
  int kittySharedImages = 0;  // of kittyImages, those through shared memory
  // How an object named by a t=s image is read (and taken).
  std::function<std::optional<std::string>(const std::string&)> takeShared = TakeSharedObject;
  // Counted from 0, while the cursor sequence that sets them counts from 1.
  int cursorColumn = 0, cursorRow = 0;

  ModelTerminal(int columns, int rows, int cellWidth = 8, int cellHeight = 16)
      : columns(columns), rows(rows), cellWidth(cellWidth), cellHeight(cellHeight),
        cells(static_cast<size_t>(columns) * rows),
        sixels(static_cast<size_t>(columns) * cellWidth * rows * cellHeight, 0) {}

  // The cell must be on the screen; Put checks that before it asks.
  Cell& At(int column, int row) { return cells[static_cast<size_t>(row) * columns + column]; }

  // The 16 colours as chafa counts on them, then xterm's cube and grey ramp.
  static uint32_t PaletteRgb(int index) {
    static constexpr uint32_t k16[16] = {0x000000, 0x800000, 0x007000, 0x707000, 0x000070, 0x700070,
                                         0x007070, 0xC0C0C0, 0x404040, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    if (index < 16) return k16[index];
    // The grey ramp climbs in steps of 10, from 8 at index 232 to 238 at index 255.
    if (index >= 232) {
      const uint32_t g = 8 + 10 * static_cast<uint32_t>(index - 232);
      return g << 16 | g << 8 | g;
    }
    static constexpr uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    // The cube is indexed as 36 * red + 6 * green + blue. Index 208 gives c = 192, so levels 5, 2
    // and 0, which is 0xFF8700.
    const int c = index - 16;
    return kLevels[c / 36] << 16 | kLevels[(c / 6) % 6] << 8 | kLevels[c % 6];
  }

  // How much of a cell a block symbol inks, and whether the point (fx, fy)
  // of the cell (each 0..1) is inked; a letter or digit inks it all (a
  // model of "something is written there"), other characters nothing.
  static bool Ink(uint32_t c, double fx, double fy) {
    if (c > ' ' && c < 0x7F) return true;
    const bool right = fx >= 0.5, lower = fy >= 0.5;
    switch (c) {
      case 0x2588:
        return true;
      case 0x2580:
        return !lower;
      case 0x2584:
        return lower;
      case 0x258C:
        return !right;
      case 0x2590:
        return right;
    }
    if (c >= 0x2596 && c <= 0x259F) {
      // Quadrants: upper left, upper right, lower left, lower right.
      static constexpr uint8_t kQuadrants[10] = {4, 8, 1, 13, 9, 7, 11, 2, 6, 14};
      // The bits are 1 upper left, 2 upper right, 4 lower left and 8 lower right. For 0x259A the
      // table holds 9, which inks upper left and lower right.
      const int bit = (lower ? 4 : 1) << (right ? 1 : 0);
      return (kQuadrants[c - 0x2596] & bit) != 0;
    }
    if (c >= 0x1FB00 && c <= 0x1FB3B) {
      // Sextants count up through the 2x3 patterns, less the two halves.
      int pattern = static_cast<int>(c - 0x1FB00) + 1;
      // Patterns 21 (the left column) and 42 (the right one) have their own half-block characters,
      // so the sextants jump over them. 0x1FB14 starts as 21 and becomes 22; 0x1FB28 starts as 41
      // and becomes 43. The second test must see the number after the first has raised it.
      if (pattern >= 21) ++pattern;
      if (pattern >= 42) ++pattern;
      // Each of the three rows has two bits, left before right, from the top down.
      const int bit = (fy < 1.0 / 3 ? 0 : fy < 2.0 / 3 ? 2 : 4) + (right ? 1 : 0);
      return (pattern >> bit & 1) != 0;
    }
    return false;
  }
  static double Coverage(uint32_t c) {
    // Twelve sample points, 2 across and 6 down, fall evenly into both halves and thirds, so the
    // share is exact: 6/12 for a half block, 2/12 for a sextant with one part inked.
    int inked = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 2; ++x) inked += Ink(c, (x + 0.5) / 2, (y + 0.5) / 6);
    return inked / 12.0;
  }

  // The colour a person sees at a pixel of the screen.
  uint32_t Pixel(int x, int y) const {
    // Kitty images lie on top, then sixels, then the cell. Where two images overlap, the one with
    // the lower id is seen, since the map is in id order.
    for (const auto& [id, image] : kitty) {
      const int ix = x - (image.column * cellWidth + image.x), iy = y - (image.row * cellHeight + image.y);
      if (ix >= 0 && iy >= 0 && ix < image.width && iy < image.height)
        return image.pixels[static_cast<size_t>(iy) * image.width + ix];
    }
    const uint32_t sixel = sixels[static_cast<size_t>(y) * columns * cellWidth + x];
    if (sixel != 0) return sixel & 0xFFFFFF;
    const Cell& cell = cells[static_cast<size_t>(y / cellHeight) * columns + x / cellWidth];
    // The half puts the sample at the pixel's centre. In a cell 8 wide, pixel 3 is at 0.4375 and
    // counts as left, pixel 4 at 0.5625 as right.
    const double fx = (x % cellWidth + 0.5) / cellWidth, fy = (y % cellHeight + 0.5) / cellHeight;
    return Ink(cell.character, fx, fy) ? cell.foreground : cell.background;
  }

  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        // Escape returns the place just after the sequence, so the loop goes on from there.
        i = Escape(bytes, i);
      } else if (c < 0x20) {
        // This takes in newline and carriage return: the model expects the cursor to be moved by
        // escape sequences alone.
        faults.push_back("control byte " + std::to_string(c));
        ++i;
      } else {
        // The first byte of a UTF-8 character gives its length and top bits, and each later byte
        // adds six more. E2 96 80 goes from 0x02 to 0x96 to 0x2580, the upper half block.
        uint32_t character = c;
        int length = 1;
        if (c >= 0xF0) {
          character = c & 0x07;
          length = 4;
        } else if (c >= 0xE0) {
          character = c & 0x0F;
          length = 3;
        } else if (c >= 0xC0) {
          character = c & 0x1F;
          length = 2;
        }
        for (int k = 1; k < length && i + k < bytes.size(); ++k)
          character = character << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        i += length;
        Put(character);
      }
    }
  }

 private:
  uint32_t foreground_ = 0xFFFFFF, background_ = 0x000000;
  bool reverse_ = false;
  // A kitty image may come in several pieces. The data is gathered here, next to the control text
  // of the piece that began it.
  std::string kittyData_, kittyControl_;
  bool inUpdate_ = false;

  void Put(uint32_t character) {
    // Text doesn't wrap. After the last column the cursor rests just past the edge, and only a
    // further character is a fault.
    if (cursorColumn >= columns || cursorRow >= rows) {
      faults.push_back("text past the edge");
      return;
    }
    Cell& cell = At(cursorColumn, cursorRow);
    cell.character = character;
    cell.foreground = reverse_ ? background_ : foreground_;
    cell.background = reverse_ ? foreground_ : background_;
    // Text rubs out the sixels under it, as in xterm.
    for (int y = 0; y < cellHeight; ++y)
      for (int x = 0; x < cellWidth; ++x)
        sixels[static_cast<size_t>(cursorRow * cellHeight + y) * columns * cellWidth + cursorColumn * cellWidth + x] =
            0;
    ++cursorColumn;
  }

  static std::vector<int> Numbers(const std::string& text) {
    std::vector<int> numbers;
    std::string n;
    // The added semicolon closes the last number. An empty place counts as 0, so "1;;5" gives 1,
    // 0, 5 and an empty text gives a single 0; callers can rely on there being a first number.
    // Other characters, such as a leading question mark, are dropped.
    for (char ch : text + ";") {
      if (ch == ';') {
        numbers.push_back(n.empty() ? 0 : std::stoi(n));
        n.clear();
      } else if (ch >= '0' && ch <= '9') {
        n += ch;
      }
    }
    return numbers;
  }

  size_t Escape(const std::string& bytes, size_t at) {
    if (at + 1 >= bytes.size()) {
      faults.push_back("Esc at the end");
      return bytes.size();
    }
    const char kind = bytes[at + 1];
    if (kind == '[') {
      // Parameter bytes are below 0x40, and the first byte from there up is the final one that
      // names the command.
      size_t end = at + 2;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x40) ++end;
      if (end >= bytes.size()) {
        faults.push_back("unfinished CSI");
        return bytes.size();
      }
      Csi(bytes.substr(at + 2, end - at - 2), bytes[end]);
      return end + 1;
    }
    if (kind == 'P' || kind == '_') {
      // Sixel (P) and kitty (_) strings both run up to Esc and a backslash. That end mark is not
      // part of the body.
      const size_t end = bytes.find("\x1b\\", at + 2);
      if (end == std::string::npos) {
        faults.push_back("unfinished string");
        return bytes.size();
      }
      const std::string body = bytes.substr(at + 2, end - at - 2);
      if (kind == 'P') Sixel(body);
      else Kitty(body);
      return end + 2;
    }
    faults.push_back(std::string("unknown escape ") + kind);
    return at + 2;
  }

  void Csi(const std::string& parameters, char final) {
    const std::vector<int> n = Numbers(parameters);
    if (final == 'H') {
      // A number that is 0 or left out means 1, so a bare H goes to the top left, and "5;10" to
      // row 4, column 9 counted from 0.
      cursorRow = std::max(1, n[0]) - 1;
      cursorColumn = std::max(1, n.size() > 1 ? n[1] : 1) - 1;
    } else if (final == 'J' && parameters == "2") {
      // The cleared cells take the background colour now set. Kitty images and the cursor stay as
      // they are.
      std::fill(cells.begin(), cells.end(), Cell{' ', foreground_, background_});
      std::fill(sixels.begin(), sixels.end(), 0);
    } else if (final == 'm') {
      for (size_t k = 0; k < n.size(); ++k) {
        const int p = n[k];
        if (p == 0) {
          foreground_ = 0xFFFFFF;
          background_ = 0x000000;
          reverse_ = false;
        } else if (p == 7 || p == 27) {
          reverse_ = p == 7;
        } else if ((p == 38 || p == 48) && k + 1 < n.size() && n[k + 1] == 2 && k + 4 < n.size()) {
          (p == 38 ? foreground_ : background_) = static_cast<uint32_t>(n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4]);
          // 38;2;r;g;b uses five numbers: four are skipped here and the loop steps over the fifth.
          // Otherwise the colour's parts would be read as attributes of their own.
          k += 4;
        } else if ((p == 38 || p == 48) && k + 2 < n.size() && n[k + 1] == 5) {
          (p == 38 ? foreground_ : background_) = PaletteRgb(n[k + 2]);
          k += 2;
        } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
          // The last digit picks the colour, and the bright set adds 8: 31 gives 1, 97 gives 15.
          foreground_ = PaletteRgb(p % 10 + (p >= 90 ? 8 : 0));
        } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
          background_ = PaletteRgb(p % 10 + (p >= 100 ? 8 : 0));
        } else {
          faults.push_back("SGR " + std::to_string(p));
        }
      }
    } else if ((final == 'h' || final == 'l') && parameters == "?2026") {
      // This must be tested before the general branch for modes below, which would swallow it
      // without noting the update.
      inUpdate_ = final == 'h';
    } else if (((final == 'h' || final == 'l') && !parameters.empty() && parameters[0] == '?') || final == 'c' ||
               final == 't') {
      // Modes (the other screen, cursor, wrap, synchronized output) and
      // questions (device attributes, sizes): nothing on the screen.
    } else {
      faults.push_back("CSI " + parameters + final);
    }
  }

  void Sixel(const std::string& body) {
    const size_t q = body.find('q');
    if (q == std::string::npos) {
      faults.push_back("DCS without q");
      return;
    }
    ++sixelImages;
    // Colour registers start empty for each image, so an image must define the colours it uses.
    // One selected without a definition reads as 0 and leaves no sixel.
    std::map<int, uint32_t> registers;
    uint32_t colour = 0;
    const int left = cursorColumn * cellWidth, top = cursorRow * cellHeight;
    const int width = columns * cellWidth, height = rows * cellHeight;
    // The drawing place in pixels from the image's corner: x across, band the top of the current
    // strip of six rows. The lowest row really inked is kept for the scroll check.
    int x = 0, band = 0, lowest = -1;
    for (size_t i = q + 1; i < body.size();) {
      const char c = body[i];
      if (c == '"' || c == '#') {
        size_t end = i + 1;
        while (end < body.size() && ((body[end] >= '0' && body[end] <= '9') || body[end] == ';')) ++end;
        const std::vector<int> n = Numbers(body.substr(i + 1, end - i - 1));
        // Five numbers with a 2 in second place define a register from red, green and blue in
        // percent; 50 becomes 128. Other # commands select a register. What follows a double quote
        // is read past and has no effect.
        if (c == '#' && n.size() == 5 && n[1] == 2) {
          auto level = [](int percent) { return static_cast<uint32_t>((percent * 255 + 50) / 100); };
          registers[n[0]] = 0xFF000000u | level(n[2]) << 16 | level(n[3]) << 8 | level(n[4]);
        } else if (c == '#') {
          colour = registers[n[0]];
        }
        i = end;
      } else if (c == '$') {
        // Back to the left edge of the same strip, so that the next colour can be laid over it.
        x = 0;
        ++i;
      } else if (c == '-') {
        x = 0;
        band += 6;
        ++i;
      } else {
        int repeat = 1;
        if (c == '!') {
          size_t end = i + 1;
          while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
          repeat = std::stoi(body.substr(i + 1, end - i - 1));
          i = end;
        }
        // A data byte holds six pixels, from '?' for none to '~' for all, with the lowest bit on
        // top. "!12~" paints a block 12 wide and 6 high.
        const int bits = body[i] - '?';
        if (bits < 0 || bits > 63) {
          faults.push_back("bad sixel byte");
          return;
        }
        // Clear bits leave alone what an earlier colour drew. Only inked pixels can be off the
        // screen, so a blank run past the edge is no fault.
        for (int r = 0; r < repeat; ++r, ++x)
          for (int b = 0; b < 6; ++b)
            if (bits >> b & 1) {
              const int px = left + x, py = top + band + b;
              if (px >= width || py >= height) {
                faults.push_back("sixel off the screen");
                return;
              }
              sixels[static_cast<size_t>(py) * width + px] = colour;
              lowest = std::max(lowest, py);
            }
        ++i;
      }
    }
    // Whole strips are counted, inked or not: an image with one '-' adds 12 rows.
    sixelRows += band + 6;
    // xterm puts the cursor on the row below the image's last; below the
    // screen, that scrolls it.
    if (lowest >= 0 && lowest / cellHeight >= rows - 1) faults.push_back("a sixel image reached the last row");
  }

  void Kitty(const std::string& body) {
    if (body.empty() || body[0] != 'G') {
      faults.push_back("APC not kitty graphics");
      return;
    }
    const size_t semicolon = body.find(';');
    // The control text is what stands between the G and the first semicolon. Without a semicolon
    // it is all the rest and there is no data.
    const std::string control = body.substr(1, semicolon == std::string::npos ? std::string::npos : semicolon - 1);
    const std::string data = semicolon == std::string::npos ? "" : body.substr(semicolon + 1);
    std::map<std::string, std::string> keys;
    for (size_t at = 0; at < control.size();) {
      size_t comma = control.find(',', at);
      if (comma == std::string::npos) comma = control.size();
      const std::string pair = control.substr(at, comma - at);
      const size_t equals = pair.find('=');
      if (equals != std::string::npos) keys[pair.substr(0, equals)] = pair.substr(equals + 1);
      at = comma + 1;
    }
    if (keys.count("a") && keys["a"] == "q") return;  // a question: nothing shown
    if (keys.count("a") && keys["a"] == "d") {
      // Only deletion by id is modelled; other kinds are let through and remove nothing.
      if (keys["d"] == "I" || keys["d"] == "i") kitty.erase(static_cast<uint32_t>(std::stoul(keys["i"])));
      return;
    }
    // Only the first piece of an image names an action. It starts the gathering afresh, and later
    // pieces add to it until one comes without m=1.
    if (keys.count("a")) {
      kittyControl_ = control;
      kittyData_.clear();
    }
    kittyData_ += data;
    if (keys.count("m") && keys["m"] == "1") return;
    // The whole image is in.
    std::map<std::string, std::string> first;
    // The keys are read again from the first piece, because the last one need not repeat the size,
    // format and id.
    for (size_t at = 0; at < kittyControl_.size();) {
      size_t comma = kittyControl_.find(',', at);
      if (comma == std::string::npos) comma = kittyControl_.size();
      const std::string pair = kittyControl_.substr(at, comma - at);
      first[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      at = comma + 1;
    }
    // Counted before the checks, so an image that turns out faulty is in the count too.
    ++kittyImages;
    if (inUpdate_) ++kittyShownInUpdate;
    // Quiet (q=2), so that no answer lands among the keys; one through
    // shared memory answers only if it fails (q=1), which the program reads.
    const std::string quiet = first.count("t") && first["t"] == "s" ? "1" : "2";
    // The action has to be T, send and show at once, and C=1 keeps the cursor where it was, as
    // this model does.
    if (first["a"] != "T" || first["q"] != quiet || first["C"] != "1") faults.push_back("kitty image " + kittyControl_);
    KittyImage image;
    image.column = cursorColumn;
    image.row = cursorRow;
    image.x = first.count("X") ? std::stoi(first["X"]) : 0;
    image.y = first.count("Y") ? std::stoi(first["Y"]) : 0;
    image.width = std::stoi(first["s"]);
    image.height = std::stoi(first["v"]);
    // Format 24 is three bytes a pixel. Anything else is taken as four, and the fourth is ignored
    // when the pixels are stored.
    const int bytesPerPixel = first["f"] == "24" ? 3 : 4;
    gsize length = 0;
    // The pieces are decoded together once all are in. GLib allocates the result, so it is copied
    // and then released.
    guchar* raw = g_base64_decode(kittyData_.c_str(), &length);
    std::string pixels(reinterpret_cast<const char*>(raw), length);
    g_free(raw);
    const std::string medium = first.count("t") ? first["t"] : "d";
    if (medium == "s") {
      ++kittySharedImages;
      // For shared memory the decoded data is the object's name, not pixels, and the object's
      // bytes take its place.
      const std::optional<std::string> shared = takeShared(pixels);
      if (!shared) {
        faults.push_back("kitty image in shared memory that is not there: " + pixels);
        return;
      }
      pixels = *shared;
    } else if (medium != "d") {
      faults.push_back("kitty image " + kittyControl_);
    }
    const size_t size = static_cast<size_t>(image.width) * image.height * bytesPerPixel;
    if (first.count("o") && first["o"] == "z") {
      // The buffer has exactly the size the picture needs: data that inflates to more makes
      // uncompress fail, and data that gives less is caught by the size check below.
      std::string inflated(size, '\0');
      uLongf length = static_cast<uLongf>(size);
      if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length, reinterpret_cast<const Bytef*>(pixels.data()),
                     static_cast<uLong>(pixels.size())) != Z_OK) {
        faults.push_back("kitty image that does not inflate");
        return;
      }
      inflated.resize(length);
      pixels = inflated;
    } else if (first.count("o")) {
      faults.push_back("kitty image " + kittyControl_);
    }
    // A 2x2 image in format 24 must have exactly 12 bytes. One of the wrong size is noted and not
    // shown, and an older image with its id stays.
    if (pixels.size() != size) {
      faults.push_back("kitty image of the wrong size");
    } else {
      const auto* p = reinterpret_cast<const uint8_t*>(pixels.data());
      for (size_t at = 0; at < pixels.size(); at += bytesPerPixel)
        image.pixels.push_back(uint32_t{p[at]} << 16 | uint32_t{p[at + 1]} << 8 | p[at + 2]);
      kitty[static_cast<uint32_t>(std::stoul(first["i"]))] = std::move(image);
    }
  }
};
