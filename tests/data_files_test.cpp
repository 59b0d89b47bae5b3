// The data files in dat/ are generated: datgen must make them again byte for
// byte, and they must hold the formats and colour ranges the show relies on.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

constexpr int kPictureBytes = 64000;

const char* const kDataFiles[] = {"1.bsv",       "logo.bsv", "logo.pal", "credits.bsv",
                                  "credits.pal", "msg.bsv",  "msg.pal",  "endback.bsv"};
const char* const kPictures[] = {"1.bsv", "logo.bsv", "credits.bsv", "msg.bsv", "endback.bsv"};
const char* const kPalettes[] = {"logo.pal", "credits.pal", "msg.pal"};

Bytes ReadWholeFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Bytes Committed(const std::string& name) { return ReadWholeFile(fs::path(TARNWICK_SOURCE_DIR) / "dat" / name); }

int Word(const Bytes& bytes, size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

Bytes PixelsOf(const std::string& name) {
  const Bytes file = Committed(name);
  if (file.size() < 7) return {};
  return Bytes(file.begin() + 7, file.end());
}

TEST(DataFiles, PicturesAreFullScreenDumps) {
  for (const char* name : kPictures) {
    SCOPED_TRACE(name);
    const Bytes file = Committed(name);
    ASSERT_EQ(file.size(), 7u + kPictureBytes);
    EXPECT_EQ(file[0], 0xFD);
    EXPECT_EQ(Word(file, 1), 0xA000) << "segment";
    EXPECT_EQ(Word(file, 3), 0) << "offset";
    EXPECT_EQ(Word(file, 5), kPictureBytes) << "length";
  }
}

TEST(DataFiles, PalettesHoldSixBitComponents) {
  for (const char* name : kPalettes) {
    SCOPED_TRACE(name);
    const Bytes file = Committed(name);
    ASSERT_EQ(file.size(), 768u);
    for (size_t i = 0; i < file.size(); ++i) ASSERT_LE(static_cast<int>(file[i]), 63) << "byte " << i;
  }
}

// A picture and its palette that do not belong together show up as a black
// or flat screen: count the distinct colours a viewer would actually see.
TEST(DataFiles, PicturesShowManyColoursThroughTheirPalettes) {
  const struct {
    const char* picture;
    const char* palette;
  } pairs[] = {{"logo.bsv", "logo.pal"}, {"credits.bsv", "credits.pal"}, {"msg.bsv", "msg.pal"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.picture);
    const Bytes pixels = PixelsOf(pair.picture);
    const Bytes palette = Committed(pair.palette);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kPictureBytes));
    ASSERT_EQ(palette.size(), 768u);
    std::set<int> shown;
    int black = 0;
    for (uint8_t v : pixels) {
      const int rgb = (palette[3 * v] << 12) | (palette[3 * v + 1] << 6) | palette[3 * v + 2];
      shown.insert(rgb);
      black += rgb == 0;
    }
    EXPECT_GE(shown.size(), 32u);
    EXPECT_LT(black, kPictureBytes / 4);
  }
}

// Seen through the grey ramp, value v shows as grey v div 4.
TEST(DataFiles, OpeningPictureSpansTheGreyRamp) {
  const Bytes pixels = PixelsOf("1.bsv");
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kPictureBytes));
  std::set<int> greys;
  for (uint8_t v : pixels) greys.insert(v / 4);
  EXPECT_GE(greys.size(), 32u);
  EXPECT_EQ(*greys.begin(), 0);
  EXPECT_EQ(*greys.rbegin(), 63);
}

// The credits OR colour 8 into this picture and XOR it out again; a pixel with
// bit 3 already set would lose it and the text would leave marks behind.
TEST(DataFiles, EndBackgroundUsesOnlyColoursZeroToSeven) {
  const Bytes pixels = PixelsOf("endback.bsv");
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kPictureBytes));
  std::set<int> used;
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_LT(static_cast<int>(pixels[i]), 8) << "pixel (" << i % 320 << ", " << i / 320 << ")";
    used.insert(pixels[i]);
  }
  EXPECT_GE(used.size(), 4u) << "a flat background";
}

#ifdef TARNWICK_DATGEN

class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarnwick_datgen_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  int RunDatgen(const std::string& arguments) {
    const std::string command = std::string("\"") + TARNWICK_DATGEN + "\" " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path folder_;
};

TEST_F(Generator, ReproducesTheCommittedFilesByteForByte) {
  const fs::path out = folder_ / "dat";
  ASSERT_EQ(RunDatgen("\"" + out.string() + "\""), 0);
  for (const char* name : kDataFiles) {
    SCOPED_TRACE(name);
    const Bytes made = ReadWholeFile(out / name);
    const Bytes committed = Committed(name);
    ASSERT_FALSE(committed.empty()) << "missing from dat/";
    EXPECT_TRUE(made == committed) << "datgen made " << made.size() << " bytes, dat/ holds " << committed.size();
  }
  size_t written = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++written;
  EXPECT_EQ(written, std::size(kDataFiles)) << "datgen wrote files the show does not read";
}

TEST_F(Generator, RefusesAMissingOrUnwritableFolder) {
  EXPECT_NE(RunDatgen(""), 0);
  // A plain file where the folder should be.
  const fs::path blocker = folder_ / "blocker";
  std::ofstream(blocker) << "x";
  EXPECT_NE(RunDatgen("\"" + blocker.string() + "\""), 0);
}

#endif

}  // namespace
