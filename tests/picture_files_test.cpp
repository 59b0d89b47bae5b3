/*
 * Checks how picture and palette files are loaded, using real files in a temporary folder and
 * comparing the video memory, the palette table and the error reports afterwards. Each fixture
 * test makes that folder the current directory, because the loaders are given relative names such
 * as dat\p.bsv. A test writes its bytes under dat/, runs a loader, and reads the outcome either
 * from the shared tables or as the message the run ended with. Those tables and the current
 * directory belong to the whole process, so they are set up afresh before each fixture test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "machine/bios/screen_services.h"
#include "palette/fades.h"
#include "palette/palette_table.h"
#include "palette/picture_files.h"
#include "test_machine.h"

namespace fs = std::filesystem;

namespace {
// Builds a picture file: a mark byte, then segment, offset and length as 16-bit words, low byte
// first, so 0xA000 is stored as 00 A0. The length in the header and the number of data bytes are
// separate, which lets a test make a file that is cut short or has bytes left over.
std::vector<uint8_t> PictureBytes(unsigned segment, unsigned offset, unsigned length, unsigned dataBytes,
                                  uint8_t mark = 0xFD) {
  std::vector<uint8_t> b = {mark,
                            static_cast<uint8_t>(segment),
                            static_cast<uint8_t>(segment >> 8),
                            static_cast<uint8_t>(offset),
                            static_cast<uint8_t>(offset >> 8),
                            static_cast<uint8_t>(length),
                            static_cast<uint8_t>(length >> 8)};
  // The data runs 1 to 200 and repeats, never 0, so a zero pixel means nothing was written there.
  // Byte 63999 is 1 + 199 = 200.
  for (unsigned i = 0; i < dataBytes; ++i) b.push_back(static_cast<uint8_t>(1 + i % 200));
  return b;
}

// Each test works in a fresh folder holding dat/.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // The process id and the test name keep test runs at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("tarnwick-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "dat");
    fs::current_path(dir_);
    ResetShowState(kNoon);
    SetScreenMode(ScreenMode::Graphics);
  }
  void TearDown() override {
    // Leave the folder before deleting it, or the process would be left in a directory that no
    // longer exists and the next SetUp could not read its current path.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before a loader opens it.
    std::ofstream("dat/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // The message of the report the call ended with, or "" if it returned.
  static std::string FailureOf(const std::function<void()>& f) {
    // The observer has to exist before the call runs, since the report is made during it.
    RecordingObserver seen;
    const int status = ExitStatusOf(f);
    if (status == -1) return "";
    EXPECT_EQ(status, 1);
    // An ending without a report gives "?", which matches no expected message. Otherwise the
    // module and address are cut off.
    return seen.errors.empty() ? "?" : seen.errors[0].substr(0, seen.errors[0].find(" in module "));
  }
  fs::path old_, dir_;
};
}  // namespace

TEST_F(DataFolder, FullScreenPictureLandsInVideoMemory) {
  Write("p.bsv", PictureBytes(0xA000, 0, 64000, 64000, 0x00));  // the mark is not checked
  EXPECT_EQ(FailureOf([] { LoadPicture("dat\\p.bsv"); }), "");
  EXPECT_EQ(VideoMemory[0], 1);
  EXPECT_EQ(VideoMemory[63999], 1 + 63999 % 200);
  EXPECT_EQ(VideoMemory[64000], 0);
}

TEST_F(DataFolder, PictureCasesEndAsTheRunTimeReportsThem) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* failure;
    int firstPixel;
  } cases[] = {
      {"empty", {}, "Bad file mode", 0},
      {"short header", {0xFD, 0x00, 0xA0, 0x00}, "Bad file mode", 0},
      {"length zero", PictureBytes(0xA000, 0, 0, 0), "", 0},
      {"cut data", PictureBytes(0xA000, 0, 64000, 100), "Bad file mode", 1},
      {"other segment", PictureBytes(0xB800, 0, 100, 100), "Bad file mode", 0},
      {"past the window", PictureBytes(0xA000, 65000, 1000, 1000), "Bad file mode", 0},
      {"trailing bytes", PictureBytes(0xA000, 0, 10, 20), "", 1},  // last: checked below
  };
  for (const auto& c : cases) {
    // Setting the mode clears the screen, so the first pixel comes from this case alone. The cut
    // picture expects 1 there: the bytes that exist are stored before the error is raised.
    SetScreenMode(ScreenMode::Graphics);
    Write("p.bsv", c.bytes);
    EXPECT_EQ(FailureOf([] { LoadPicture("dat\\p.bsv"); }), c.failure) << c.name;
    EXPECT_EQ(VideoMemory[0], c.firstPixel) << c.name;
  }
  // Trailing bytes after the data are never read.
  EXPECT_EQ(VideoMemory[9], 10);
  // Pixel 10 would be 11 if the file's eleventh data byte had been loaded.
  EXPECT_EQ(VideoMemory[10], 0);
  // Nothing was written past the window either.
  EXPECT_EQ(VideoMemory[65000], 0);
}

TEST_F(DataFolder, PictureReadThatFailsIsBadFileMode) {
  // Reading this process's memory at address 0 fails with EIO: a medium
  // that cannot deliver the bytes, as a damaged disk would.
  ASSERT_TRUE(fs::exists("/proc/self/mem"));
  // The link itself can be found, so the failure tested here is in reading, not in a missing name.
  fs::create_symlink("/proc/self/mem", "dat/broken.bsv");
  EXPECT_EQ(FailureOf([] { LoadPicture("dat\\broken.bsv"); }), "Bad file mode");
}

TEST_F(DataFolder, MissingFilesAndFoldersAreNamed) {
  fs::create_directory("dat/folder.bsv");
  EXPECT_EQ(FailureOf([] { LoadPicture("dat\\none.bsv"); }), "File not found");
  EXPECT_EQ(FailureOf([] { LoadPicture("nodir\\1.bsv"); }), "Path not found");
  EXPECT_EQ(FailureOf([] { LoadPalette("nodir\\1.pal"); }), "Path not found");
  EXPECT_EQ(FailureOf([] { LoadPicture("dat\\folder.bsv"); }), "Path/File access error");
  // A link's target is looked up from the link's own folder, so this one points to itself and can
  // never be resolved.
  fs::create_symlink("loop.bsv", "dat/loop.bsv");
  EXPECT_EQ(FailureOf([] { LoadPicture("dat\\loop.bsv"); }), "Path/File access error");
}

TEST_F(DataFolder, TheReportTellsWhichFileFailed) {
  // The header promises 100 bytes but only 50 follow.
  Write("cut.bsv", PictureBytes(0xA000, 0, 100, 50, 0x00));
  const struct {
    const char* name;
    std::function<void()> load;
    const char* message;
    const char* file;
  } cases[] = {
      {"missing picture", [] { LoadPicture("dat\\none.bsv"); }, "File not found", "dat/none.bsv"},
      {"cut picture", [] { LoadPicture("dat\\cut.bsv"); }, "Bad file mode", "dat/cut.bsv"},
      {"palette in no folder", [] { LoadPalette("nodir\\1.pal"); }, "Path not found", "nodir/1.pal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingObserver seen;
    EXPECT_EQ(ExitStatusOf(c.load), 1);
    ASSERT_EQ(seen.reports.size(), 1u);
    EXPECT_EQ(seen.reports[0].message, c.message);
    EXPECT_EQ(seen.reports[0].file, c.file);
    // rfind with position 0 tests for a prefix, which leaves the address after the colon open.
    EXPECT_EQ(seen.reports[0].text.rfind(std::string(c.message) + " in module TARNWICK at address 0F2C:", 0), 0u)
        << seen.reports[0].text;
  }
}

TEST_F(DataFolder, PaletteBytesAreMaskedNeverScaled) {
  std::vector<uint8_t> bytes(768);
  for (int i = 0; i < 768; ++i) bytes[i] = static_cast<uint8_t>(i * 37);
  bytes[0] = 64;
  bytes[1] = 255;
  bytes[767] = 200;
  Write("p.pal", bytes);
  LoadPalette("dat\\p.pal");
  // Each component is loaded as a word with its own byte low and the following byte high. Here 64
  // + 256 * 255 = 65344, which is -192 as a signed 16-bit value.
  EXPECT_EQ(PaletteTable[0].r, static_cast<int16_t>(64 + 256 * 255));  // the raw word, next byte on top
  EXPECT_EQ(PaletteTable[255].b, 200);                                 // byte 768 does not exist: high byte 0
  // The fade keeps the low six bits of each component, which also drops the neighbour's byte on
  // top.
  FadePalette(0);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(PaletteTable[i].r, bytes[3 * i] & 63) << i;
    ASSERT_EQ(PaletteTable[i].g, bytes[3 * i + 1] & 63) << i;
    ASSERT_EQ(PaletteTable[i].b, bytes[3 * i + 2] & 63) << i;
  }
  // 64 & 63 is 0, where scaling eight bits down to six would have given 16.
  EXPECT_EQ(PaletteTable[0].r, 0);
  EXPECT_EQ(PaletteTable[0].g, 63);
}

TEST_F(DataFolder, ShortPaletteGivesZeroForEveryByteItLacks) {
  Write("p.pal", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // Filled with nonzero values first, so the zeros found later must come from the load.
  for (auto& e : PaletteTable) e = {9, 9, 9};
  LoadPalette("dat\\p.pal");
  // Entry 2's blue is the ninth byte, 9, with the tenth on top: 9 + 2560 = 2569.
  EXPECT_EQ(PaletteTable[2].b, 9 + 256 * 10);
  EXPECT_EQ(PaletteTable[3].r, 10);  // entry 3's R, with a high byte of 0
  EXPECT_EQ(PaletteTable[3].g, 0);
  EXPECT_EQ(PaletteTable[255].b, 0);
}

TEST_F(DataFolder, MissingPaletteIsCreatedEmptyAndLeavesAllZero) {
  for (auto& e : PaletteTable) e = {9, 9, 9};
  // Unlike a missing picture, a missing palette is no error: the load returns and leaves an empty
  // file behind.
  EXPECT_EQ(FailureOf([] { LoadPalette("dat\\none.pal"); }), "");
  for (const auto& e : PaletteTable) ASSERT_EQ(e.r | e.g | e.b, 0);
  ASSERT_TRUE(fs::exists("dat/none.pal"));
  EXPECT_EQ(fs::file_size("dat/none.pal"), 0u);
}

TEST_F(DataFolder, DanglingPaletteLinkIsNotFollowedOutOfTheFolder) {
  // The target does not exist. Creating the palette through the link would make outside.pal one
  // level above dat/, in the test folder.
  fs::create_symlink("../outside.pal", "dat/link.pal");
  EXPECT_EQ(FailureOf([] { LoadPalette("dat\\link.pal"); }), "");
  EXPECT_FALSE(fs::exists("outside.pal"));
  for (const auto& e : PaletteTable) ASSERT_EQ(e.r | e.g | e.b, 0);
}

TEST(HostPath, TurnsTheBackslashIntoTheHostSeparator) { EXPECT_EQ(HostPath("dat\\logo.pal"), "dat/logo.pal"); }
