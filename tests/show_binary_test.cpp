// The program as a user runs it: exports, exit statuses, damaged data.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <regex>

#include "run_program.h"
#include "show/sections.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

std::string Field(const std::string& line, const std::string& name) {
  const std::regex pattern("\"" + name + "\":(\"[^\"]*\"|[-0-9.]+)");
  std::smatch m;
  if (!std::regex_search(line, m, pattern)) return "";
  std::string v = m[1];
  return v.front() == '"' ? v.substr(1, v.size() - 2) : v;
}

// The palette of an indexed PNG, as 8-bit components.
std::vector<uint8_t> PngPalette(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> palette;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return palette;
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  palette.resize(PNG_IMAGE_COLORMAP_SIZE(image));
  png_image_finish_read(&image, nullptr, pixels.data(), 0, palette.data());
  return palette;
}

class ExportedShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ShowFolder("export");
    run_ = new ProgramRun(RunProgram(folder_->path, "--fast --display=none --trace=t.jsonl --frames=f"));
    trace_ = new std::vector<std::string>(Lines(ReadWholeFile(folder_->path / "t.jsonl")));
  }
  static void TearDownTestSuite() {
    delete trace_;
    delete run_;
    delete folder_;
  }
  static ShowFolder* folder_;
  static ProgramRun* run_;
  static std::vector<std::string>* trace_;
};
ShowFolder* ExportedShow::folder_ = nullptr;
ProgramRun* ExportedShow::run_ = nullptr;
std::vector<std::string>* ExportedShow::trace_ = nullptr;
}  // namespace

TEST_F(ExportedShow, TraceHoldsEverySectionEveryFrameAndTheExit) {
  ASSERT_EQ(run_->status, 0) << run_->err;
  std::vector<std::string> sections;
  long long expectedFrame = 0;
  for (const std::string& line : *trace_) {
    const std::string event = Field(line, "event");
    if (event == "section") {
      sections.push_back(Field(line, "name"));
      EXPECT_EQ(std::stoll(Field(line, "frame")), expectedFrame) << line;
    } else if (event == "frame") {
      ASSERT_EQ(std::stoll(Field(line, "frame")), expectedFrame++) << line;
      EXPECT_EQ(Field(line, "crc").size(), 8u);
      EXPECT_NEAR(std::stod(Field(line, "t")), (expectedFrame - 1) * 359200.0 / 25175000.0, 1e-5);
    }
  }
  EXPECT_EQ(sections, SectionNames());
  ASSERT_FALSE(trace_->empty());
  EXPECT_EQ(Field(trace_->back(), "event"), "exit");
  EXPECT_EQ(Field(trace_->back(), "status"), "0");
  // The farewell is text mode; the show lasts about two minutes of machine time.
  EXPECT_EQ(Field((*trace_)[trace_->size() - 2], "mode"), "text");
  EXPECT_GT(std::stod(Field(trace_->back(), "t")), 100.0);
}

TEST_F(ExportedShow, FarewellIsLeftOnStandardOutput) {
  EXPECT_NE(run_->out.find("If you want to contact Brindlecrow, also known as Tavo for any reason, mail to"),
            std::string::npos);
  EXPECT_EQ(run_->out.find("\x1b["), std::string::npos);  // not a terminal: plain text
}

TEST_F(ExportedShow, ChangedFramesBecomePngsWithTheDacAsPalette) {
  ASSERT_TRUE(fs::exists(folder_->path / "f" / "000000.png"));
  // Somewhere in the logo section its palette shows at full level, each
  // 6-bit component v written as (v * 255 + 31) / 63.
  const std::string pal = ReadWholeFile(folder_->path / "dat" / "logo.pal");
  ASSERT_EQ(pal.size(), 768u);
  std::vector<uint8_t> full(768);
  for (int i = 0; i < 768; ++i) full[i] = static_cast<uint8_t>(((static_cast<uint8_t>(pal[i]) & 63) * 255 + 31) / 63);
  bool inLogo = false, found = false;
  for (const std::string& line : *trace_) {
    const std::string event = Field(line, "event");
    if (event == "section") inLogo = Field(line, "name") == "logo";
    if (!inLogo || event != "frame" || found) continue;
    char name[16];
    std::snprintf(name, sizeof name, "%06lld.png", std::stoll(Field(line, "frame")));
    if (fs::exists(folder_->path / "f" / name)) found = PngPalette(folder_->path / "f" / name) == full;
  }
  EXPECT_TRUE(found);
}

TEST(ShowProgram, TwoRunsWriteTheSameTrace) {
  ShowFolder a("trace-a"), b("trace-b");
  ASSERT_EQ(RunProgram(a.path, "--fast --display=none --trace=t.jsonl").status, 0);
  ASSERT_EQ(RunProgram(b.path, "--fast --display=none --trace=t.jsonl").status, 0);
  EXPECT_EQ(ReadWholeFile(a.path / "t.jsonl"), ReadWholeFile(b.path / "t.jsonl"));
}

TEST(ShowProgram, DamagedDataEndsWithTheErrorReport) {
  const struct { const char* name; std::function<void(const fs::path&)> damage; int status; const char* message; } cases[] = {
      {"opening missing", [](const fs::path& d) { fs::remove(d / "1.bsv"); }, 1, "File not found"},
      {"logo cut short", [](const fs::path& d) { fs::resize_file(d / "logo.bsv", 3000); }, 1, "Bad file mode"},
      {"message header only", [](const fs::path& d) { fs::resize_file(d / "msg.bsv", 5); }, 1, "Bad file mode"},
      {"end background missing", [](const fs::path& d) { fs::remove(d / "endback.bsv"); }, 1, "File not found"},
      {"picture is a folder", [](const fs::path& d) { fs::remove(d / "credits.bsv"); fs::create_directory(d / "credits.bsv"); }, 1, "Path/File access error"},
      {"no data folder", [](const fs::path& d) { fs::remove_all(d); }, 1, "Path not found"},
      {"palette missing", [](const fs::path& d) { fs::remove(d / "logo.pal"); }, 0, nullptr},
  };
  for (const auto& c : cases) {
    ShowFolder folder("damaged");
    c.damage(folder.path / "dat");
    const ProgramRun run = RunProgram(folder.path, "--fast --display=none --trace=t.jsonl");
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    const std::string trace = ReadWholeFile(folder.path / "t.jsonl");
    if (c.message) {
      const std::string report = std::string(c.message) + " in module TARNWICK at address ";
      EXPECT_NE(run.err.find(report), std::string::npos) << c.name << ": " << run.err;
      EXPECT_NE(trace.find("{\"event\":\"error\",\"message\":\"" + report), std::string::npos) << c.name;
      EXPECT_NE(trace.find("{\"event\":\"exit\",\"status\":1,"), std::string::npos) << c.name;
      EXPECT_EQ(run.out.find("Brindlecrow"), std::string::npos) << c.name;
    } else {
      EXPECT_TRUE(fs::exists(folder.path / "dat" / "logo.pal")) << c.name;
      EXPECT_EQ(fs::file_size(folder.path / "dat" / "logo.pal"), 0u) << c.name;
    }
  }
}

TEST(ShowProgram, BadOptionsAreRefusedWithUsageStatus) {
  ShowFolder folder("options");
  for (const char* args : {"--start-time=25:00:00", "--display=tv", "--from=intro", "--record-scale=0", "--bogus", "extra"}) {
    const ProgramRun run = RunProgram(folder.path, args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << args << ": " << run.err;
  }
  EXPECT_EQ(RunProgram(folder.path, "--help").status, 0);
}

TEST(ShowProgram, StartingFurtherInGivesTheFramesOfAFullRun) {
  ShowFolder full("from-full"), part("from-part");
  ASSERT_EQ(RunProgram(full.path, "--fast --display=none --trace=t.jsonl").status, 0);
  ASSERT_EQ(RunProgram(part.path, "--fast --display=none --from=tunnel --trace=t.jsonl").status, 0);
  std::vector<std::string> fullFrames, partFrames;
  long long tunnelFrame = -1;
  for (const std::string& line : Lines(ReadWholeFile(full.path / "t.jsonl"))) {
    if (Field(line, "event") == "section" && Field(line, "name") == "tunnel") tunnelFrame = std::stoll(Field(line, "frame"));
    if (Field(line, "event") == "frame" && tunnelFrame >= 0) fullFrames.push_back(line);
  }
  for (const std::string& line : Lines(ReadWholeFile(part.path / "t.jsonl")))
    if (Field(line, "event") == "frame") partFrames.push_back(line);
  ASSERT_FALSE(partFrames.empty());
  EXPECT_EQ(std::stoll(Field(partFrames.front(), "frame")), tunnelFrame);
  EXPECT_EQ(partFrames, fullFrames);
}
