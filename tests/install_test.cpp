// `cmake --install` as a packager runs it: the program, its data, manual,
// desktop entry, icons and metadata where Debian looks for them, and an
// installed copy that plays from any folder exactly as the build tree does.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {
struct Installed {
  fs::path prefix;
  int status = -1;
  Installed() {
    prefix = fs::temp_directory_path() / ("tarnwick-install-" + std::to_string(::getpid()));
    fs::remove_all(prefix);
    const std::string command = "timeout 120 cmake --install '" TARNWICK_BUILD_DIR "' --prefix '" + prefix.string() +
                                "' >'" + prefix.string() + ".log' 2>&1";
    const int raw = std::system(command.c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  ~Installed() {
    fs::remove_all(prefix);
    fs::remove(prefix.string() + ".log");
  }
  std::string Log() const { return ReadWholeFile(prefix.string() + ".log"); }
};

// 0 when the command succeeds; its output goes into *output.
int RunCommand(const std::string& command, std::string* output) {
  char name[] = "/tmp/tarnwick-install-run-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return -1;
  ::close(fd);
  const int raw = std::system(("timeout 60 " + command + " >'" + name + "' 2>&1").c_str());
  *output = ReadWholeFile(name);
  fs::remove(name);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The text of a gzip file; "" when there is none.
std::string ReadGzipFile(const fs::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  std::string text;
  char buffer[4096];
  for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  gzclose(file);
  return text;
}

bool HaveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null").c_str()) == 0; }

// The trace of a whole unpaced show by `program`, started in `folder`.
std::string TraceOf(const std::string& program, const fs::path& folder, const fs::path& trace) {
  const std::string command = "cd '" + folder.string() + "' && timeout 120 '" + program +
                              "' --fast --display=none --trace='" + trace.string() + "' </dev/null >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "failed: " + command;
  return ReadWholeFile(trace);
}
}  // namespace

TEST(Install, PutsEveryFileWhereTheSystemLooksAndTheyValidate) {
  const Installed installed;
  ASSERT_EQ(installed.status, 0) << installed.Log();
  const fs::path& p = installed.prefix;
  EXPECT_EQ(::access((p / "bin/tarnwick2d").c_str(), X_OK), 0);
  for (const char* name :
       {"1.bsv", "logo.bsv", "logo.pal", "credits.bsv", "credits.pal", "msg.bsv", "msg.pal", "endback.bsv"})
    EXPECT_EQ(ReadWholeFile(p / "share/tarnwick2d/dat" / name),
              ReadWholeFile(fs::path(TARNWICK_SOURCE_DIR) / "dat" / name))
        << name;
  const std::string manual = ReadGzipFile(p / "share/man/man1/tarnwick2d.1.gz");
  const std::string version = "tarnwick2d " TARNWICK_VERSION;
  for (const char* part :
       {".SH OPTIONS", ".SH KEYS", ".SH EXIT STATUS", ".SH FILES", ".SH EXAMPLES", "data\\-dir", version.c_str()})
    EXPECT_NE(manual.find(part), std::string::npos) << part;
  for (int side : {16, 32, 48, 64, 128, 256}) {
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const fs::path icon = p / "share/icons/hicolor" / size / "apps/tarnwick2d.png";
    ASSERT_TRUE(png_image_begin_read_from_file(&image, icon.c_str())) << icon;
    EXPECT_EQ(image.width, static_cast<unsigned>(side));
    EXPECT_EQ(image.height, static_cast<unsigned>(side));
    png_image_free(&image);
  }
  std::string output;
  const fs::path desktop = p / "share/applications/tarnwick2d.desktop";
  const fs::path metainfo = p / "share/metainfo/tarnwick2d.metainfo.xml";
  ASSERT_TRUE(fs::exists(desktop));
  ASSERT_TRUE(fs::exists(metainfo));
  if (!HaveTool("desktop-file-validate") || !HaveTool("appstreamcli"))
    GTEST_SKIP() << "desktop-file-validate or appstreamcli missing (scripts/install-deps --test installs them)";
  EXPECT_EQ(RunCommand("desktop-file-validate '" + desktop.string() + "'", &output), 0) << output;
  EXPECT_EQ(output, "") << "hints count too";
  EXPECT_EQ(RunCommand("appstreamcli validate --no-net '" + metainfo.string() + "'", &output), 0) << output;
}

TEST(Install, TheInstalledCopyPlaysFromAnyFolderWithItsOwnData) {
  const Installed installed;
  ASSERT_EQ(installed.status, 0) << installed.Log();
  const fs::path trace = installed.prefix / "t.jsonl";
  ShowFolder reference("install-reference");
  const std::string expected = TraceOf(TARNWICK_BINARY, reference.path, reference.path / "t.jsonl");
  ASSERT_NE(expected.find("\"event\":\"exit\",\"status\":0,"), std::string::npos) << expected.substr(0, 300);

  const std::string program = (installed.prefix / "bin/tarnwick2d").string();
  EXPECT_EQ(TraceOf(program, "/", trace), expected);
  // It read the installed copy: with the logo's palette gone there the logo
  // section plays black, and the trace says so.
  fs::remove(installed.prefix / "share/tarnwick2d/dat/logo.pal");
  EXPECT_NE(TraceOf(program, "/", trace), expected);
}

TEST(Install, TheInstalledCopyOpensItsWindowWithTheInstalledModule) {
  if (!HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb missing (scripts/install-deps --test installs it)";
  const Installed installed;
  ASSERT_EQ(installed.status, 0) << installed.Log();
  const fs::path trace = installed.prefix / "t.jsonl";
  const fs::path script = installed.prefix / "window.sh";
  // A display of its own (the server picks a free number), the program started from /.
  // No reset when the display probe, its first client, leaves. In a sanitizer
  // build the system's D-Bus library keeps allocations to the end on purpose.
  std::ofstream(script) << "d=$(mktemp)\n"
                           "Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>\"$d\" 2>/dev/null &\n"
                           "x=$!\n"
                           "for i in $(seq 100); do [ -s \"$d\" ] && break; sleep 0.1; done\n"
                           "cd / && LSAN_OPTIONS=detect_leaks=0 DISPLAY=:$(head -n1 \"$d\") '"
                        << (installed.prefix / "bin/tarnwick2d").string()
                        << "' --display=window --fast --to=00:01 --trace='" << trace.string()
                        << "' </dev/null\n"
                           "s=$?\n"
                           "kill $x\n"
                           "rm -f \"$d\"\n"
                           "exit $s\n";
  std::string output;
  EXPECT_EQ(RunCommand("bash '" + script.string() + "'", &output), 0) << output;
  EXPECT_NE(ReadWholeFile(trace).find("\"event\":\"exit\",\"status\":0,"), std::string::npos) << output;
}
