// The program as a user runs it: exports, exit statuses, damaged data.
#include <gtest/gtest.h>
#include <png.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "child_process.h"
#include "run_program.h"
#include "show/sections.h"

namespace fs = std::filesystem;

namespace {
// A newline at the very end adds no empty line, and an empty text gives an empty vector, so
// callers check before they use back().
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// Takes the first match of a name in one flat line of JSON: a string without escaped quotes,
// returned without its quotes, or a plain decimal number. A field that is not there gives "", on
// which std::stoll and std::stod throw. The name goes into the pattern as it is, so it must hold
// no regex characters.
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
  // A file that cannot be read gives an empty palette, which equals no full one, so the caller's
  // comparison simply fails.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return palette;
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
  // The format is chosen between the two libpng calls because the size macros below work from it:
  // one byte a pixel, and three bytes for each palette entry, 768 when there are 256.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  palette.resize(PNG_IMAGE_COLORMAP_SIZE(image));
  png_image_finish_read(&image, nullptr, pixels.data(), 0, palette.data());
  return palette;
}

// Every path below a folder (links not followed), with its kind and size:
// what a run is allowed to change is compared against it.
std::map<fs::path, std::string> FolderContents(const fs::path& folder) {
  std::map<fs::path, std::string> contents;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path& p = it->path();
    // RunProgram puts these two into the same folder for its own use; they are not the program's
    // doing.
    if (p.filename() == ".stdout" || p.filename() == ".stderr") continue;
    // The status of the link itself, so that a link to itself or to nothing is listed like any
    // other entry.
    const fs::file_status st = fs::symlink_status(p);
    std::string what = fs::is_symlink(st) ? "link" : fs::is_directory(st) ? "folder" : "file";
    // Only the size is kept. A file rewritten with the same length looks unchanged here, so a test
    // that cares about the bytes has to read them too.
    if (fs::is_regular_file(st)) what += " of " + std::to_string(fs::file_size(p)) + " bytes";
    contents[p] = what;
  }
  return contents;
}

// Root may read and write anything, so permission cases run as nobody, with
// the folder handed to that user: the launcher to put before the program
// ("" when not root), or nullopt when that cannot be arranged.
std::optional<std::string> UnprivilegedLauncher(const fs::path& folder) {
  // An ordinary user is bound by permissions already and owns the folder, so nothing goes in front
  // of the program.
  if (::geteuid() != 0) return "";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
  const std::string ids = std::to_string(nobody->pw_uid);
  const std::string gid = std::to_string(nobody->pw_gid);
  // lchown changes a link and not what it points to, so a link in the folder cannot hand a file
  // elsewhere to nobody.
  if (::lchown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return std::nullopt;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return std::nullopt;
  // Without --clear-groups the program would keep root's supplementary groups, and they could
  // still open what the case has closed.
  const std::string launcher = "setpriv --reuid=" + ids + " --regid=" + gid + " --clear-groups";
  // The folder must be reachable for that user (a private TMPDIR is not).
  if (std::system((launcher + " test -w '" + folder.string() + "'").c_str()) != 0) return std::nullopt;
  return launcher;
}

// One full export serves all the cases of this suite, because playing the whole show for each
// would be slow. The results are static and the cases only read them; the folder has to last until
// the last case, as the pictures are read from disk.
class ExportedShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ShowFolder("export");
    // The run comes before the trace is read, since it writes the file. A failed run shows up in
    // run_->status, which the first case asserts before it looks at the trace.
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
  // Counts the frame lines seen so far. A section line carries the number of the frame that
  // follows it, so it is compared before the count moves on.
  long long expectedFrame = 0;
  for (const std::string& line : *trace_) {
    const std::string event = Field(line, "event");
    if (event == "section") {
      sections.push_back(Field(line, "name"));
      EXPECT_EQ(std::stoll(Field(line, "frame")), expectedFrame) << line;
    } else if (event == "frame") {
      // Asserted, not expected: after one gap every later frame would fail as well.
      ASSERT_EQ(std::stoll(Field(line, "frame")), expectedFrame++) << line;
      EXPECT_EQ(Field(line, "crc").size(), 8u);
      // The count has already moved on, hence the - 1. A frame lasts 359200 / 25175000 s, about
      // 14.268 ms, so frame 70 stands at 0.99877 s.
      EXPECT_NEAR(std::stod(Field(line, "t")), (expectedFrame - 1) * 359200.0 / 25175000.0, 1e-5);
    }
  }
  // Compares order and number too: a section entered twice or out of turn fails.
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
  // RunProgram sends the output into a file, so no escape sequence may appear in it.
  EXPECT_EQ(run_->out.find("\x1b["), std::string::npos);  // not a terminal: plain text
}

TEST_F(ExportedShow, ChangedFramesBecomePngsWithTheDacAsPalette) {
  ASSERT_TRUE(fs::exists(folder_->path / "f" / "000000.png"));
  // Somewhere in the logo section its palette shows at full level, each
  // 6-bit component v written as (v * 255 + 31) / 63.
  const std::string pal = ReadWholeFile(folder_->path / "dat" / "logo.pal");
  // 256 colours of three components. The loop below reads exactly this many bytes, so a shorter
  // file must stop the test here.
  ASSERT_EQ(pal.size(), 768u);
  std::vector<uint8_t> full(768);
  // Adding 31 before dividing by 63 rounds to the nearest: 63 gives 16096 / 63 = 255, and 32 gives
  // 8191 / 63 = 130, where the exact value is 129.5.
  for (int i = 0; i < 768; ++i) full[i] = static_cast<uint8_t>(((static_cast<uint8_t>(pal[i]) & 63) * 255 + 31) / 63);
  bool inLogo = false, found = false;
  for (const std::string& line : *trace_) {
    const std::string event = Field(line, "event");
    // Section lines come before their frames, so the flag holds from the logo's first frame until
    // the next section begins.
    if (event == "section") inLogo = Field(line, "name") == "logo";
    if (!inLogo || event != "frame" || found) continue;
    char name[16];
    std::snprintf(name, sizeof name, "%06lld.png", std::stoll(Field(line, "frame")));
    // Not every frame has a picture, so the file is looked for first. While the palette is not at
    // its full level the comparison fails and the search goes on; one match is enough.
    if (fs::exists(folder_->path / "f" / name)) found = PngPalette(folder_->path / "f" / name) == full;
  }
  EXPECT_TRUE(found);
}

TEST(ShowProgram, TwoRunsWriteTheSameTrace) {
  // A folder for each run, so that neither can find or overwrite what the other wrote.
  ShowFolder a("trace-a"), b("trace-b");
  ASSERT_EQ(RunProgram(a.path, "--fast --display=none --trace=t.jsonl").status, 0);
  ASSERT_EQ(RunProgram(b.path, "--fast --display=none --trace=t.jsonl").status, 0);
  EXPECT_EQ(ReadWholeFile(a.path / "t.jsonl"), ReadWholeFile(b.path / "t.jsonl"));
}

TEST(ShowProgram, DamagedDataEndsWithTheErrorReport) {
  const std::string text = "This is not a picture, nor a palette; just some words where data should be.\n";
  const struct Case {
    const char* name;
    // Gets the copied dat/ folder, never the shipped one, and is free to break it in place.
    std::function<void(const fs::path&)> damage;
    int status;
    const char* message;        // the error report's message, or nullptr for a show that plays through
    const char* created;        // a file in dat/ the show may create (empty), or nullptr
    bool unprivileged = false;  // a case of file permissions, which root does not obey
  } cases[] = {
      {"opening missing", [](const fs::path& d) { fs::remove(d / "1.bsv"); }, 1, "File not found", nullptr},
      {"opening empty", [](const fs::path& d) { fs::resize_file(d / "1.bsv", 0); }, 1, "Bad file mode", nullptr},
      {"logo cut short", [](const fs::path& d) { fs::resize_file(d / "logo.bsv", 3000); }, 1, "Bad file mode", nullptr},
      {"message header only", [](const fs::path& d) { fs::resize_file(d / "msg.bsv", 5); }, 1, "Bad file mode",
       nullptr},
      {"credits header past the window",
       [](const fs::path& d) {
         // Offset 1,000 and length 65,000 would run 464 bytes past the segment.
         std::fstream f(d / "credits.bsv", std::ios::in | std::ios::out | std::ios::binary);
         // Little-endian words over bytes 3 to 6: E8 03 is 0x03E8 = 1,000 and E8 FD is 0xFDE8 =
         // 65,000. Their sum is 66,000, against a segment of 65,536. Opening the file for both
         // reading and writing keeps the other bytes as they were.
         f.seekp(3);
         f.write("\xE8\x03\xE8\xFD", 4);
       },
       1, "Bad file mode", nullptr},
      {"message garbage", [&](const fs::path& d) { std::ofstream(d / "msg.bsv") << text << text; }, 1, "Bad file mode",
       nullptr},
      {"logo oversized",
       [](const fs::path& d) { std::ofstream(d / "logo.bsv", std::ios::app) << std::string(1 << 20, '\xEE'); }, 0,
       nullptr, nullptr},
      {"picture read fails",  // the program's own memory at address 0 cannot be read (EIO)
       [](const fs::path& d) {
         // The shipped file goes first, as a link cannot be made over an existing name. The link
         // opens without trouble and only the read fails, which is a different path from a file
         // that cannot be opened.
         fs::remove(d / "logo.bsv");
         fs::create_symlink("/proc/self/mem", d / "logo.bsv");
       },
       1, "Bad file mode", nullptr},
      {"end background missing", [](const fs::path& d) { fs::remove(d / "endback.bsv"); }, 1, "File not found",
       nullptr},
      {"picture is a folder",
       [](const fs::path& d) {
         // A folder under the file's name exists, so this must not be reported as a file not
         // found.
         fs::remove(d / "credits.bsv");
         fs::create_directory(d / "credits.bsv");
       },
       1, "Path/File access error", nullptr},
      {"picture symlink loop",
       [](const fs::path& d) {
         // The link names itself, so following it never ends and the system gives up with an
         // error. That too has to differ from a missing file.
         fs::remove(d / "1.bsv");
         fs::create_symlink("1.bsv", d / "1.bsv");
       },
       1, "Path/File access error", nullptr},
      {"picture unreadable", [](const fs::path& d) { fs::permissions(d / "logo.bsv", fs::perms::none); }, 1,
       "Permission denied", nullptr, true},
      {"no data folder", [](const fs::path& d) { fs::remove_all(d); }, 1, "Path not found", nullptr},
      {"palette missing", [](const fs::path& d) { fs::remove(d / "logo.pal"); }, 0, nullptr, "logo.pal"},
      {"palette empty", [](const fs::path& d) { fs::resize_file(d / "logo.pal", 0); }, 0, nullptr, nullptr},
      {"palette cut short", [](const fs::path& d) { fs::resize_file(d / "credits.pal", 100); }, 0, nullptr, nullptr},
      {"palette oversized",
       [](const fs::path& d) { std::ofstream(d / "msg.pal", std::ios::app) << std::string(1 << 20, '\xFF'); }, 0,
       nullptr, nullptr},
      {"palette garbage", [&](const fs::path& d) { std::ofstream(d / "logo.pal") << text; }, 0, nullptr, nullptr},
      {"palette is a folder",
       [](const fs::path& d) {
         fs::remove(d / "msg.pal");
         fs::create_directory(d / "msg.pal");
       },
       1, "Path/File access error", nullptr},
      {"palette symlink loop",
       [](const fs::path& d) {
         fs::remove(d / "logo.pal");
         fs::create_symlink("logo.pal", d / "logo.pal");
       },
       1, "Path/File access error", nullptr},
      {"palette unreadable", [](const fs::path& d) { fs::permissions(d / "credits.pal", fs::perms::none); }, 1,
       "Permission denied", nullptr, true},
      {"read-only data folder, palette missing",
       [](const fs::path& d) {
         // As with the missing palette above, but here the empty file cannot be created either.
         // The show must still play to its end, and nothing new may appear in dat/.
         fs::remove(d / "logo.pal");
         fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       },
       0, nullptr, nullptr, true},
  };
  // Skipped cases are gathered and reported at the end, because GTEST_SKIP returns from the test
  // at once and the remaining cases would not run.
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("damaged");
    std::string launcher;
    if (c.unprivileged) {
      // The folder changes hands while it is still whole; the damage may take away files or
      // permissions afterwards.
      const std::optional<std::string> as = UnprivilegedLauncher(folder.path);
      if (!as) {
        skipped.push_back(c.name);
        continue;
      }
      launcher = *as;
    }
    c.damage(folder.path / "dat");
    // Taken after the damage, so that only what the program itself changes counts as a difference.
    const std::map<fs::path, std::string> before = FolderContents(folder.path);
    // The data folder named, so that a removed dat/ is not looked for elsewhere.
    const ProgramRun run = RunProgram(folder.path, "--fast --display=none --trace=t.jsonl --data-dir=.", launcher);
    // ShowFolder's destructor has to delete the files in dat/, which an ordinary user cannot do
    // without write permission on it. One case removes dat/ altogether, hence the check.
    if (fs::exists(folder.path / "dat"))
      fs::permissions(folder.path / "dat", fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string trace = ReadWholeFile(folder.path / "t.jsonl");
    // Even a show that ends with an error must finish its trace with an exit line, and the status
    // there must agree with the process's own.
    EXPECT_NE(trace.find("{\"event\":\"exit\",\"status\":" + std::to_string(c.status) + ","), std::string::npos);
    if (c.message) {
      // The address that follows is left out of the comparison. The same report has to appear both
      // on standard error and in the trace.
      const std::string report = std::string(c.message) + " in module TARNWICK at address ";
      EXPECT_NE(run.err.find(report), std::string::npos) << run.err;
      EXPECT_NE(trace.find("{\"event\":\"error\",\"message\":\"" + report), std::string::npos);
      // After an error the farewell must not be printed.
      EXPECT_EQ(run.out.find("Brindlecrow"), std::string::npos);
    } else {
      EXPECT_EQ(trace.find("{\"event\":\"error\""), std::string::npos) << run.err;
    }
    // Nothing is written but the trace asked for, and the empty palette the
    // show creates when one is missing.
    std::map<fs::path, std::string> expected = before;
    // The trace's size is not known beforehand, so its entry is copied from the folder as it is
    // now; its content has been looked at above. Every other entry has to match the listing from
    // before the run.
    expected[folder.path / "t.jsonl"] = FolderContents(folder.path)[folder.path / "t.jsonl"];
    if (c.created) expected[folder.path / "dat" / c.created] = "file of 0 bytes";
    EXPECT_EQ(FolderContents(folder.path), expected);
  }
  if (!skipped.empty())
    GTEST_SKIP() << "cannot run as an unprivileged user (setpriv, user nobody): " << skipped.size() << " cases not run";
}

TEST(ShowProgram, BadOptionsAreRefusedWithAClearMessage) {
  const std::string tooLong(300, 'n');  // longer than any file name may be
  const struct Case {
    std::string arguments;
    int status;  // 2: not understood; 1: understood but impossible
    // A part of the message that must appear on standard error, not the whole of it.
    std::string mentions;
    bool unprivileged = false;
  } cases[] = {
      {"--start-time=25:00", 2, "bad start time '25:00'"},
      {"--start-time=25:00:00", 2, "bad start time"},
      {"--display=tv", 2, "unknown display 'tv'"},
      {"--from=intro", 2, "unknown section 'intro'"},
      {"--record-scale=0", 2, "bad record scale"},
      {"--bogus", 2, "unknown option '--bogus'"},
      {"extra", 2, "unexpected argument 'extra'"},
      {"foo --fast", 2, "unexpected argument 'foo'"},
      // Refused before a file is begun: nothing in the folder changes.
      {"--record=show.mov", 2, "cannot record to show.mov: the file name must end in .mkv, .mp4, .webm, .gif or .webp"},
      {"--record=show.avi --record-scale=2", 2, "the file name must end in .mkv, .mp4, .webm, .gif or .webp"},
      {"--fast --display=none --from=tunnel --to=00:10.00 --frames=f --trace=t.jsonl", 2,
       "--to=00:10.00 does not come after --from=tunnel, which begins at 00:36.69"},
      {"--from=tunnel --to=00:10 --record=clip.mp4", 2, "--to=00:10.00 does not come after --from=tunnel"},
      {"--fast --display=none --from=tunnel --to=fire --frames=f", 2, "--to=fire does not come after --from=tunnel"},
      {"--fast --display=none --to=opening --trace=t.jsonl", 2, "--to=opening does not come after the show's start"},
      {"--fast --display=none --to=99:00 --frames=f", 2,
       "--to=99:00.00 is past the show's end: the show ends at 01:43.52"},
      {"--fast --display=none --frames=taken", 1, "cannot write frames into taken"},
      {"--fast --display=none --frames=taken/f", 1, "cannot create the frames folder taken/f"},
      {"--fast --display=none --frames=locked", 1, "cannot write frames into locked", true},
      // Folders whose status cannot be read at all.
      {"--fast --display=none --frames=loop/f", 1,
       "cannot create the frames folder loop/f: Too many levels of symbolic links"},
      {"--fast --display=none --frames=" + tooLong, 1, "cannot create the frames folder " + tooLong.substr(0, 20)},
      {"--fast --display=none --frames=" + tooLong + "/f", 1, "File name too long"},
      {"--fast --display=none --frames=closed/f", 1, "cannot create the frames folder closed/f: Permission denied",
       true},
      {"--fast --display=none --trace=nowhere/t.jsonl", 1, "cannot write the trace nowhere/t.jsonl"},
      {"--fast --display=none --trace=t.jsonl --frames=taken", 1, "cannot write frames into taken"},  // no trace left
  };
  std::vector<std::string> skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ShowFolder folder("options");
    // The obstacles the options run into: a file where a folder is wanted, a folder without write
    // permission, one that cannot be entered, and a link to itself. Every case gets all of them,
    // so the listing is the same whichever option is tried.
    std::ofstream(folder.path / "taken") << "a file, not a folder\n";
    fs::create_directory(folder.path / "locked");
    fs::create_directory(folder.path / "closed");
    fs::create_symlink("loop", folder.path / "loop");
    std::string launcher;
    if (c.unprivileged) {
      // Must come before the permissions are taken away below, while the folder can still be
      // walked and tested as the other user.
      const std::optional<std::string> as = UnprivilegedLauncher(folder.path);
      if (!as) {
        skipped.push_back(c.arguments);
        continue;
      }
      launcher = *as;
    }
    // Only the write bits go: the folder can still be entered and listed, so it is the writing
    // that fails.
    fs::permissions(folder.path / "locked", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::permissions(folder.path / "closed", fs::perms::none);
    const std::map<fs::path, std::string> before = FolderContents(folder.path);
    const ProgramRun run = RunProgram(folder.path, c.arguments, launcher);
    // Access comes back before the folder is listed again and, at the end of the round, deleted.
    // The listing does not record permissions, so this is not seen as a change.
    fs::permissions(folder.path / "locked", fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(folder.path / "closed", fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    // Status 2 means the command line was not understood, so the message has to point to the help.
    // With status 1 the options were fine and the help would be no use.
    if (c.status == 2) {
      EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    } else {
      // One line in the program's own words, not a library's.
      EXPECT_EQ(run.err.rfind("tarnwick2d: ", 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(run.out, "");
    // A refused run leaves nothing behind, not even a trace or folder named by an option that was
    // valid by itself.
    EXPECT_EQ(FolderContents(folder.path), before);
  }
  // Asking for the help is no mistake, so it ends with 0 where the cases above do not.
  ShowFolder folder("options");
  EXPECT_EQ(RunProgram(folder.path, "--help").status, 0);
  if (!skipped.empty())
    GTEST_SKIP() << "cannot run as an unprivileged user (setpriv, user nobody): " << skipped.size() << " cases not run";
}

TEST(ShowProgram, StartingFurtherInGivesTheFramesOfAFullRun) {
  // The start of the later section depends on what the earlier ones left behind, so the full run
  // serves as the reference for the partial one.
  ShowFolder full("from-full"), part("from-part");
  ASSERT_EQ(RunProgram(full.path, "--fast --display=none --trace=t.jsonl").status, 0);
  ASSERT_EQ(RunProgram(part.path, "--fast --display=none --from=tunnel --trace=t.jsonl").status, 0);
  std::vector<std::string> fullFrames, partFrames;
  // Stays -1 until the tunnel's section line is met; from then on every frame of the full run is
  // collected, up to its end.
  long long tunnelFrame = -1;
  for (const std::string& line : Lines(ReadWholeFile(full.path / "t.jsonl"))) {
    if (Field(line, "event") == "section" && Field(line, "name") == "tunnel")
      tunnelFrame = std::stoll(Field(line, "frame"));
    if (Field(line, "event") == "frame" && tunnelFrame >= 0) fullFrames.push_back(line);
  }
  for (const std::string& line : Lines(ReadWholeFile(part.path / "t.jsonl")))
    if (Field(line, "event") == "frame") partFrames.push_back(line);
  ASSERT_FALSE(partFrames.empty());
  // Frames keep the numbers of the whole show; a run that starts further in does not count from 0.
  EXPECT_EQ(std::stoll(Field(partFrames.front(), "frame")), tunnelFrame);
  // Whole lines are compared, so the time and the checksum have to agree as well as the number.
  EXPECT_EQ(partFrames, fullFrames);
}

// Where a section begins in the unbroken show.
long long SectionFrame(const std::vector<std::string>& trace, const std::string& name) {
  // Gives -1 when the trace has no such section.
  for (const std::string& line : trace)
    if (Field(line, "event") == "section" && Field(line, "name") == name) return std::stoll(Field(line, "frame"));
  return -1;
}

TEST(ShowProgram, AClipOfFramesPlaysBackThroughFfmpegsConcatList) {
  if (!ToolInstalled("ffmpeg") || !ToolInstalled("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  ShowFolder folder("frames-clip");
  // The full run supplies the frame numbers of both sections and the lines the clip's trace must
  // repeat.
  ASSERT_EQ(RunProgram(folder.path, "--fast --display=none --trace=full.jsonl").status, 0);
  const auto full = Lines(ReadWholeFile(folder.path / "full.jsonl"));
  const long long tunnel = SectionFrame(full, "tunnel"), message = SectionFrame(full, "message");
  ASSERT_GT(message, tunnel);
  // Unpaced although not --fast: nobody watches. The folder's parents are made.
  const ProgramRun run = RunProgram(
      folder.path,
      "--display=none --start-time=12:00:00.00 --from=tunnel --to=message --frames=out/clip --trace=t.jsonl");
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path frames = folder.path / "out" / "clip";
  std::vector<std::string> pictures;
  for (const auto& entry : fs::directory_iterator(frames))
    if (entry.path().extension() == ".png") pictures.push_back(entry.path().filename().string());
  // A directory is listed in no particular order. The names are padded with zeros to six digits,
  // so sorting them as text puts the frames in order.
  std::sort(pictures.begin(), pictures.end());
  ASSERT_FALSE(pictures.empty());
  // Pads the number to six digits: 2500 gets two zeros and becomes 002500.png.
  EXPECT_EQ(pictures.front(), std::to_string(tunnel).insert(0, 6 - std::to_string(tunnel).size(), '0') + ".png");
  // The message counts the frames the clip spans, which can be more than the pictures, since an
  // unchanged frame gets no file.
  EXPECT_NE(run.err.find("exported " + std::to_string(message - tunnel) + " frames"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("frames.ffconcat"), std::string::npos) << run.err;

  // The trace of the clip: from the tunnel's first frame up to the message's.
  const auto clip = Lines(ReadWholeFile(folder.path / "t.jsonl"));
  std::vector<std::string> clipFrames, fullFrames;
  for (const std::string& line : clip)
    if (Field(line, "event") == "frame") clipFrames.push_back(line);
  // From the tunnel's first frame up to, but not including, the message's first.
  for (const std::string& line : full)
    if (Field(line, "event") == "frame" && std::stoll(Field(line, "frame")) >= tunnel &&
        std::stoll(Field(line, "frame")) < message)
      fullFrames.push_back(line);
  EXPECT_EQ(clipFrames, fullFrames);
  EXPECT_EQ(Field(clip.back(), "event"), "exit");
  // The exit carries the number of the first frame that was not played.
  EXPECT_EQ(Field(clip.back(), "frame"), std::to_string(message));

  // ffmpeg reads every picture once, and the last once more so that the one
  // before it keeps its whole time.
  const std::string list = (frames / "frames.ffconcat").string();
  const std::string probed = ToolOutput({"ffprobe", "-v", "error", "-f", "concat", "-i", list, "-count_frames",
                                         "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0"});
  EXPECT_EQ(Lines(probed).at(0), std::to_string(pictures.size() + 1));
  // The documented command makes a video of the clip's whole length, and
  // one frame of the reader's 25 a second more for the repeated last picture
  // (its start rounded to the reader's 25ths).
  const std::string video = (folder.path / "from-list.mkv").string();
  ToolOutput({"ffmpeg", "-v", "error", "-f", "concat", "-i", list, "-c:v", "libx264", "-preset", "ultrafast", video});
  // The same frame time as in the trace, 359200 / 25175000 s, times the number of frames from one
  // section to the other.
  const double length = (message - tunnel) * 359200.0 / 25175000.0;
  const std::string made = ToolOutput(
      {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video});
  ASSERT_FALSE(made.empty());
  // 0.04 s is one frame at 25 a second, for the repeated picture. Rounding to such a frame can be
  // off by half of it, 0.02 s, and the tolerance is just above that.
  EXPECT_NEAR(std::stod(made), length + 0.04, 0.021);
  // And each one is the picture of its file.
  const auto decoded = Lines(ToolOutput(
      {"ffmpeg", "-v", "error", "-f", "concat", "-i", list, "-fps_mode", "passthrough", "-f", "framemd5", "-"}));
  std::vector<std::string> sums;
  // Lines that begin with # are framemd5's header. The checksum is the last field, after a comma
  // and a space, hence the + 2.
  for (const std::string& line : decoded)
    if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(',') + 2));
  ASSERT_EQ(sums.size(), pictures.size() + 1);
  // The extra entry at the end must show the last picture again, not a new one.
  EXPECT_EQ(sums.back(), sums[pictures.size() - 1]);
  // The first, the middle and the last picture stand for all, as each one costs a run of ffmpeg.
  for (size_t i : {size_t{0}, pictures.size() / 2, pictures.size() - 1}) {
    const auto alone = Lines(
        ToolOutput({"ffmpeg", "-v", "error", "-i", (frames / pictures[i]).string(), "-f", "framemd5", "-"}));
    ASSERT_FALSE(alone.empty());
    // The picture decoded by itself must have the checksum of its place in the list, which shows
    // that the list names the files in the right order.
    EXPECT_EQ(alone.back().substr(alone.back().rfind(',') + 2), sums[i]) << pictures[i];
  }
}

TEST(ShowProgram, FramesAreNeverWrittenThroughALink) {
  // What lies in the frames folder beforehand, under the names an export uses.
  const struct {
    const char* name;
    // Puts the obstacle into f/ before the run. The link targets are relative to f/, where the
    // link lies, so ../victim is the file beside that folder.
    std::function<void(const fs::path& folder)> lay;
    int status;
    const char* message;  // the one line said, when it fails
  } cases[] = {
      {"a picture's name links to a file outside",
       [](const fs::path& d) { fs::create_symlink("../victim", d / "f" / "000000.png"); }, 1,
       "f/000000.png: a symbolic link is in the way"},
      {"a picture's name links to nothing yet",
       [](const fs::path& d) { fs::create_symlink("../made", d / "f" / "000000.png"); }, 1,
       "f/000000.png: a symbolic link is in the way"},
      {"the list's name links to a file outside",
       [](const fs::path& d) { fs::create_symlink("../victim", d / "f" / "frames.ffconcat"); }, 1,
       "f/frames.ffconcat is a symbolic link"},
      // A file of the folder that has a name outside it too is replaced, not written into.
      {"a picture's file has a name outside too",
       [](const fs::path& d) { fs::create_hard_link(d / "victim", d / "f" / "000000.png"); }, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowFolder folder("frames-links");
    std::ofstream(folder.path / "victim") << "not a frame\n";
    fs::create_directory(folder.path / "f");
    c.lay(folder.path);
    // Lists everything but the direct contents of f/, where the export may write. The folder f
    // itself stays in the list.
    auto outside = [&] {
      std::map<fs::path, std::string> contents = FolderContents(folder.path);
      std::erase_if(contents, [&](const auto& entry) { return entry.first.parent_path() == folder.path / "f"; });
      return contents;
    };
    const std::map<fs::path, std::string> before = outside();
    const ProgramRun run = RunProgram(folder.path, "--fast --display=none --frames=f");
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.message) {
      EXPECT_EQ(run.err.rfind(std::string("tarnwick2d: "), 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    } else {
      // The file begins with the PNG signature, so the name now holds a picture and no longer the
      // old text.
      EXPECT_EQ(ReadWholeFile(folder.path / "f" / "000000.png").rfind("\x89PNG", 0), 0u);
    }
    // A file made through the dangling link would show up here as a new entry named made.
    EXPECT_EQ(outside(), before);
    // The listing knows only sizes, so the content is read as well. In the hard link case, writing
    // into the file instead of replacing it would change the victim too.
    EXPECT_EQ(ReadWholeFile(folder.path / "victim"), "not a frame\n");
  }
}

TEST(ShowProgram, ALoopPlaysTheSameFramesAgainUntilStopped) {
  ShowFolder folder("loop");
  ChildProcess::Options options;
  options.folder = folder.path;
  // RunProgram waits for the program to end, which a loop does not do, so it runs as a child that
  // can be watched and signalled. With --to=logo a round is just the opening.
  ChildProcess program({TARNWICK_BINARY, "--loop", "--fast", "--display=none", "--to=logo", "--trace=t.jsonl"},
                       options);
  // Round a few times (the opening lasts 492 refreshes, a few ms unpaced,
  // though a loaded machine or a sanitizer build may take far longer).
  auto framesTraced = [&] {
    // The file is read while the program is still writing it, so the last line may be incomplete.
    // Counting a piece of text copes with that, where parsing fields might not.
    const std::string trace = ReadWholeFile(folder.path / "t.jsonl");
    const std::string frame = "\"event\":\"frame\"";
    size_t n = 0;
    for (size_t at = trace.find(frame); at != std::string::npos; at = trace.find(frame, at + 1)) ++n;
    return n;
  };
  // Waits for more than three rounds, 3 * 492 = 1476 frames, and gives up when the program ends or
  // 60 seconds have passed. The assertions that follow tell these outcomes apart.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       framesTraced() <= 3 * 492 && program.Running() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(program.Running()) << "a loop ended by itself";
  program.Signal(SIGINT);
  const auto status = program.Wait(std::chrono::seconds(10));
  ASSERT_TRUE(status);
  // 130 is 128 + 2, the shell's way of reporting SIGINT. It must be an ordinary exit with that
  // status, not a death by the signal.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 130) << *status;
  std::vector<std::string> frames;
  for (const std::string& line : Lines(ReadWholeFile(folder.path / "t.jsonl")))
    if (line.find("\"event\":\"frame\"") != std::string::npos) frames.push_back(line);
  ASSERT_GT(frames.size(), 3u * 492);
  // The first rounds in full; a stop comes at any frame of the last one.
  for (size_t i = 0; i < 3 * 492; ++i) {
    ASSERT_EQ(Field(frames[i], "frame"), std::to_string(i % 492)) << i;
    ASSERT_EQ(Field(frames[i], "crc"), Field(frames[i % 492], "crc")) << i;
  }
}

TEST(ShowProgram, RealTimePlayIsTheSameMachinePacedByTheWallClock) {
  // The farewell's ten seconds: against the wall clock when asked, unpaced
  // for an export nobody watches, and with --fast.
  ShowFolder paced("paced"), unseen("unseen"), fast("unpaced");
  // The time covers the whole process, start and end included, so it can only be longer than the
  // show's own pace.
  auto timed = [](const fs::path& folder, const std::string& arguments, double* wall) {
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = RunProgram(folder, arguments);
    *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
  };
  double pacedWall = 0, unseenWall = 0;
  const ProgramRun run = timed(
      paced.path, "--display=none --real-time --start-time=12:00:00.00 --from=farewell --trace=t.jsonl", &pacedWall);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(
      timed(unseen.path, "--display=none --start-time=12:00:00.00 --from=farewell --trace=t.jsonl", &unseenWall).status,
      0);
  ASSERT_EQ(RunProgram(fast.path, "--fast --display=none --from=farewell --trace=t.jsonl").status, 0);
  // Pacing may change when a frame comes, never what it holds. The --fast run is given no start
  // time, so it has to match the runs that begin at 12:00:00.00.
  EXPECT_EQ(ReadWholeFile(paced.path / "t.jsonl"), ReadWholeFile(fast.path / "t.jsonl"));
  EXPECT_EQ(ReadWholeFile(unseen.path / "t.jsonl"), ReadWholeFile(fast.path / "t.jsonl"));
  // Only a lower bound, because a busy machine may take any time longer. The unseen run is held
  // below 9 seconds instead, less than the farewell's ten.
  EXPECT_GE(pacedWall, 9.9);  // it waited for the clock, not just computed
  EXPECT_LT(unseenWall, 9.0) << "an unseen export waited for the wall clock";
}

TEST(ShowProgram, WithNowhereToShowItSaysHowToExportInstead) {
  ShowFolder folder("nowhere");
  // No desktop, and output into a file: neither a window nor a terminal.
  const ProgramRun run = RunProgram(folder.path, "", "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(run.status, 1);
  // The message has to name each way out: choosing a display, recording a video or exporting
  // frames.
  for (const char* option : {"--display", "--record", "--frames"})
    EXPECT_NE(run.err.find(option), std::string::npos) << option << " in: " << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(ShowProgram, ShortFormsAndOptionsWithoutEffectAreAnswered) {
  ShowFolder folder("short-forms");
  const ProgramRun version = RunProgram(folder.path, "-V");
  EXPECT_EQ(version.status, 0);
  // Compared as a whole, so nothing may stand before or after the version line.
  EXPECT_EQ(version.out, "tarnwick2d " TARNWICK_VERSION "\n");
  const ProgramRun help = RunProgram(folder.path, "-h");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: tarnwick2d"), std::string::npos);
  // A slip in an option's name is refused like any unknown option, but the message also offers the
  // nearest real one.
  const ProgramRun typo = RunProgram(folder.path, "--form=tunnel");
  EXPECT_EQ(typo.status, 2);
  EXPECT_NE(typo.err.find("did you mean --from?"), std::string::npos) << typo.err;

  // Said, not silently dropped; the show plays all the same.
  const ProgramRun run = RunProgram(folder.path,
                                    "--fast --display=none --from=farewell --record-scale=2 --square-pixels");
  EXPECT_EQ(run.status, 0) << run.err;
  // Each note is matched with its line end, and the status stays 0: these are remarks, not errors.
  EXPECT_NE(run.err.find("tarnwick2d: --record-scale has no effect without --record\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("tarnwick2d: --square-pixels has no effect with --display=none and no --record\n"),
            std::string::npos)
      << run.err;
}

namespace {
// The CRT look is the presenters' alone: the frames and the trace of a
// part of the show with moving scenes are the same bytes as without it.
TEST(ShowProgram, CrtLookChangesNeitherTheFramesNorTheTrace) {
  ShowFolder folder("crt-exports");
  // The look also names the run's trace and frames folder, so both exports lie side by side in one
  // folder: sharp.jsonl and sharp/, crt.jsonl and crt/.
  for (const char* look : {"sharp", "crt"}) {
    const ProgramRun run = RunProgram(
        folder.path, std::string("--fast --display=none --from=tunnel --to=00:38 --look=") + look + " --trace=" + look +
                         ".jsonl --frames=" + look);
    ASSERT_EQ(run.status, 0) << run.err;
    const bool noted = run.err.find("--look=crt has no effect without a window, a terminal or --record") !=
                       std::string::npos;
    // The note has to appear for the CRT look and stay away for the other, which is why the two
    // conditions are compared with each other.
    EXPECT_EQ(noted, std::string(look) == "crt") << run.err;
  }
  EXPECT_EQ(ReadWholeFile(folder.path / "crt.jsonl"), ReadWholeFile(folder.path / "sharp.jsonl"));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path / "sharp")) {
    ++files;
    // A picture that the CRT run did not write reads as an empty text, so it fails here like one
    // that differs.
    EXPECT_EQ(ReadWholeFile(folder.path / "crt" / entry.path().filename()), ReadWholeFile(entry.path()))
        << entry.path().filename();
  }
  // Guards against a comparison of next to nothing. The tunnel begins at 00:36.69, so up to 00:38
  // there are about 91 frames.
  EXPECT_GT(files, 50u);
  // Refused before anything is made, with the bad options' status.
  const ProgramRun small = RunProgram(folder.path, "--record=small.mkv --look=crt --record-scale=2");
  EXPECT_EQ(small.status, 2);
  EXPECT_NE(small.err.find("--look=crt needs --record-scale=3 or more"), std::string::npos) << small.err;
  // The scale is checked before the recording is begun, so not even an empty file may be left.
  EXPECT_FALSE(std::filesystem::exists(folder.path / "small.mkv"));
}
}  // namespace
