// Where the show's dat/ is found, and that only the show's own names move
// there: paths on the command line stay relative to the user's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/data_folder.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {
// An empty folder of the test's own, removed at the end.
struct EmptyFolder {
  fs::path path;
  // The process id in the name keeps test runs that overlap apart. Anything left under that name
  // is removed first, so the folder starts out empty.
  explicit EmptyFolder(const std::string& name) {
    path = fs::temp_directory_path() / ("tarnwick-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~EmptyFolder() { fs::remove_all(path); }
};
}  // namespace

TEST(DataLookup, TheFirstFolderHoldingDatWinsAndANamedOneIsTakenAsItIs) {
  EmptyFolder none("no-data"), other("no-data-2");
  ShowFolder first("data-1"), second("data-2");
  // Here `dat` exists but is a plain file, so the lookup must pass this folder over just as it
  // passes the one without any `dat`.
  std::ofstream(other.path / "dat") << "a file, not a folder\n";
  const std::string a = none.path, b = other.path, c = first.path.string(), d = second.path.string();
  // An empty `named` means the candidates are tried in order up to the first hit, and `looked`
  // lists just those tried: {a, b, d} finds d after two misses, while {c, d} stops at c. A `named`
  // folder is the answer whether or not it holds dat/; only `found` differs.
  const struct Case {
    const char* name;
    std::string named;
    std::vector<std::string> candidates;
    std::string folder;
    bool found;
    std::vector<std::string> looked;
  } cases[] = {
      {"current folder first", "", {c, d}, c, true, {c}},
      {"skips folders without dat/", "", {a, b, d}, d, true, {a, b, d}},
      {"nothing holds it: the current folder as it is", "", {a, b}, "", false, {a, b}},
      {"named and holding it", c, {d}, c, true, {c}},
      {"named but empty: still used, never searched past", a, {c}, a, false, {a}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const DataFolderChoice choice = ChooseDataFolder(k.named, k.candidates);
    EXPECT_EQ(choice.folder, k.folder);
    EXPECT_EQ(choice.found, k.found);
    EXPECT_EQ(choice.looked, k.looked);
  }
  const std::string hint = DataNotFoundHint(ChooseDataFolder("", {a, b}));
  for (const std::string& part : {a, b, std::string("--data-dir")})
    EXPECT_NE(hint.find(part), std::string::npos) << hint;
}

TEST(DataLookup, FromAFolderWithoutDatTheShowPlaysAndWritesItsOutputsThere) {
  ShowFolder reference("data-reference");
  ASSERT_EQ(RunProgram(reference.path, "--fast --display=none --trace=t.jsonl").status, 0);
  const std::string expected = ReadWholeFile(reference.path / "t.jsonl");
  // Without this, two empty traces would compare equal below and the test would pass on nothing.
  ASSERT_FALSE(expected.empty());

  EmptyFolder elsewhere("data-elsewhere");
  // No folder is named and this one holds no dat/, so the program has to find its data by its own
  // search.
  const ProgramRun found = RunProgram(elsewhere.path, "--fast --display=none --trace=t.jsonl");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(ReadWholeFile(elsewhere.path / "t.jsonl"), expected);
  // The next run writes the same name; a trace left from this run could make that comparison pass.
  fs::remove(elsewhere.path / "t.jsonl");

  // Named: the show reads from there, the trace still lands here.
  const ProgramRun named = RunProgram(
      elsewhere.path, "--fast --display=none --trace=t.jsonl --data-dir='" + reference.path.string() + "'");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(ReadWholeFile(elsewhere.path / "t.jsonl"), expected);
  // A t.jsonl is already there from the reference run, so finding one would tell nothing.
  EXPECT_FALSE(fs::exists(reference.path / "t.jsonl.partial"));
}

TEST(DataLookup, WithoutDataTheReportSaysWhereItLookedAndHowToNameTheFolder) {
  EmptyFolder elsewhere("data-missing");
  // Naming the folder is what makes the run fail: a named folder is not searched past, even where
  // an unnamed search would succeed.
  const ProgramRun run = RunProgram(elsewhere.path,
                                    "--fast --display=none --data-dir='" + elsewhere.path.string() + "'");
  EXPECT_EQ(run.status, 1);
  for (const std::string& part :
       {std::string("Path not found in module TARNWICK"), elsewhere.path.string(), std::string("--data-dir=DIR")})
    EXPECT_NE(run.err.find(part), std::string::npos) << part << " in: " << run.err;
  // The show's names were not created anywhere.
  EXPECT_FALSE(fs::exists(elsewhere.path / "dat"));
}
