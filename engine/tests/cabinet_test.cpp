/*
 * Checks cabinet extraction against the engine's rules for entry names. Pure tests come first:
 * which stored names count as inside the target, how a target and a name are joined into a file
 * and a folder, and how a folder is split into the levels to create. End-to-end runs of
 * ExtractCabinet follow, on text that is not a cabinet, on a missing file, and on real cabinets
 * that gcab builds in a scratch folder in stored and MSZIP form. Each run compares bytes and
 * last-write times with the source files. ExtractCabinet gives 0 on success and -1 on every
 * failure shown.
 */
#include "engine/cabinet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_test_support.h"

namespace lf {
namespace {

using archive_test::CanRunFixtureTools;
using archive_test::RandomBytes;
using archive_test::ReadBytes;
using archive_test::RunShellIn;
using archive_test::ScratchFolder;
using archive_test::WriteBytes;
namespace fs = std::filesystem;

#ifdef _WIN32
// The separator is appended to targets by hand, because the engine joins target and name without
// adding one.
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A name is unsafe when any whole component is exactly "..", when it starts with either slash, or
// when it carries a drive letter. "..a", "a..b" and "..." components stay safe because only an
// exact ".." component counts. Both '\\' and '/' split components.
TEST(CabinetEntryNames, OnlyNamesInsideTheTargetAreSafe) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"a.txt", true},        {"sub\\a.txt", true},     {"sub/a.txt", true},    {"a..b.txt", true},
      {"..a", true},          {"sub\\...\\a", true},    {"..\\a.txt", false},   {"../a.txt", false},
      {"sub\\..\\..\\a", false}, {"sub/../a", false},  {"..", false},          {"sub\\..", false},
      {"\\a.txt", false},     {"/a.txt", false},        {"\\\\host\\s\\a", false}, {"C:a.txt", false},
      {"c:\\a.txt", false},
  };
  // Streams the name so that a failing case identifies itself.
  for (const Case& c : cases) EXPECT_EQ(IsSafeCabinetEntryName(c.name), c.safe) << c.name;
}

// The target and the stored name are concatenated as they are. The folder is everything up to the
// name's last separator, or the target itself when the name has no folder part.
TEST(CabinetEntryNames, TargetAndStoredNameAreJoinedAsGiven) {
  struct Case {
    const char* target;
    const char* name;
    const char* file;
    const char* folder;
  };
  const Case cases[] = {
      {"C:\\t\\", "sub\\a.txt", "C:\\t\\sub\\a.txt", "C:\\t\\sub"},
      {"C:\\t\\", "a.txt", "C:\\t\\a.txt", "C:\\t\\"},
      {"C:\\t", "a.txt", "C:\\ta.txt", "C:\\t"},  // no separator is added
      {"C:\\t", "s\\b\\a.txt", "C:\\ts\\b\\a.txt", "C:\\ts\\b"},
      // Without a target: the name relative to the current folder, whose full path
      // gives the folder to create.
      {"", "sub\\a.txt", "sub\\a.txt", "C:\\work\\sub"},
      {"", "a.txt", "a.txt", "C:\\work"},
  };
  for (const Case& c : cases) {
    // "C:\\work" is the current folder, used only when the target is empty, to turn the relative
    // name into a full folder path.
    const CabinetEntryOutput out = CabinetEntryOutputFor(c.target, c.name, "C:\\work");
    EXPECT_EQ(out.file, c.file) << c.target << " + " << c.name;
    EXPECT_EQ(out.folder, c.folder) << c.target << " + " << c.name;
  }
}

// FolderLevels gives each prefix ending before a separator, plus the whole path, outermost first.
// A trailing separator adds no level, and the drive alone ("C:") is never a level.
TEST(CabinetEntryNames, FolderLevelsOutermostFirst) {
  using Levels = std::vector<std::string>;
  EXPECT_EQ(FolderLevels("C:\\t\\sub"), (Levels{"C:\\t", "C:\\t\\sub"}));
  EXPECT_EQ(FolderLevels("C:\\t\\"), (Levels{"C:\\t"}));
  EXPECT_EQ(FolderLevels("/tmp/x/sub"), (Levels{"/tmp", "/tmp/x", "/tmp/x/sub"}));
  EXPECT_EQ(FolderLevels("out\\s"), (Levels{"out", "out\\s"}));
  EXPECT_EQ(FolderLevels("C:"), Levels{});  // fewer than three characters: taken as existing
}

// The text even begins with "MSCF" and is still rejected. The out folder must not exist
// afterwards, so nothing is created before the archive is accepted.
TEST(ExtractCabinet, ForeignOrMissingArchiveFailsAndWritesNothing) {
  ScratchFolder folder;
  WriteBytes(folder / "notes.cab", "MSCF? no, just some text that is not a cabinet\r\n");
  const std::string target = folder / "out" + kSeparator;
  EXPECT_EQ(ExtractCabinet(folder / "notes.cab", target), -1);
  EXPECT_EQ(ExtractCabinet(folder / "missing.cab", target), -1);
  EXPECT_FALSE(fs::exists(folder.path() / "out"));
}

// Cabinets made by gcab, stored ("") or MSZIP ("-z"), holding a.txt, sub\b.txt (with a
// last-write time of its own) and a larger binary file.
class GcabCabinet : public ::testing::TestWithParam<const char*> {
 protected:
  // big.bin is 150000 random bytes (seed 7) followed by 50000 'z', so it holds both incompressible
  // and compressible data. xx_evil.txt's 11-character name is the one
  // RefusesNamesThatLeaveTheTarget rewrites in place.
  void SetUp() override {
    if (!CanRunFixtureTools()) GTEST_SKIP() << "gcab cannot be started from this build";
    WriteBytes(folder_.path() / "src" / "a.txt", "first file\r\n");
    WriteBytes(folder_.path() / "src" / "sub" / "b.txt", "second file, in a folder\r\n");
    WriteBytes(folder_.path() / "src" / "big.bin", RandomBytes(150000, 7) + std::string(50000, 'z'));
    WriteBytes(folder_.path() / "src" / "xx_evil.txt", "entry whose name the tests rewrite");
    // The fixed time means a correct result needs the stored timestamp restored, not the
    // extraction time.
    ASSERT_TRUE(RunShellIn(folder_.path() / "src", "touch -d '2021-06-15 10:20:30' sub/b.txt"));
    cabinet_ = folder_ / "t.cab";
    // The cabinet is written to the parent folder while running in src, so the stored names are
    // relative, such as sub/b.txt.
    ASSERT_TRUE(RunShellIn(folder_.path() / "src",
                           std::string("gcab -c ") + GetParam() + " ../t.cab a.txt sub/b.txt big.bin xx_evil.txt"));
    ASSERT_TRUE(fs::exists(cabinet_));
  }

  void ExpectExtracted(const fs::path& a, const fs::path& b, const fs::path& big) const {
    EXPECT_EQ(ReadBytes(a), ReadBytes(folder_.path() / "src" / "a.txt"));
    EXPECT_EQ(ReadBytes(b), ReadBytes(folder_.path() / "src" / "sub" / "b.txt"));
    EXPECT_EQ(ReadBytes(big), ReadBytes(folder_.path() / "src" / "big.bin"));
    // Asserted first, because fs::last_write_time throws on a missing file.
    ASSERT_TRUE(fs::exists(b));
    EXPECT_EQ(fs::last_write_time(b), fs::last_write_time(folder_.path() / "src" / "sub" / "b.txt"));
  }

  ScratchFolder folder_;
  std::string cabinet_;
};

TEST_P(GcabCabinet, WritesEveryEntryWithItsTimeUnderTheTarget) {
  const std::string target = folder_ / "out" + kSeparator;
  ASSERT_EQ(ExtractCabinet(cabinet_, target), 0);
  const fs::path out = folder_.path() / "out";
  ExpectExtracted(out / "a.txt", out / "sub" / "b.txt", out / "big.bin");
  // Extracting again replaces the files.
  WriteBytes(out / "a.txt", "changed");
  // The second run must overwrite the changed a.txt, not skip it or fail.
  ASSERT_EQ(ExtractCabinet(cabinet_, target), 0);
  EXPECT_EQ(ReadBytes(out / "a.txt"), "first file\r\n");
}

TEST_P(GcabCabinet, TargetWithoutSeparatorPrefixesTheNames) {
  // The target "…/pre" plus "a.txt" gives "prea.txt", and "sub\\b.txt" lands in the folder
  // "presub".
  ASSERT_EQ(ExtractCabinet(cabinet_, folder_ / "pre"), 0);
  const fs::path base = folder_.path();
  ExpectExtracted(base / "prea.txt", base / "presub" / "b.txt", base / "prebig.bin");
}

TEST_P(GcabCabinet, EmptyTargetWritesIntoTheCurrentFolder) {
  const fs::path work = folder_.path() / "work";
  fs::create_directories(work);
  const fs::path previous = fs::current_path();
  fs::current_path(work);
  // The previous folder is restored before the assertion, so a failed extraction does not leave
  // the process inside work.
  const int result = ExtractCabinet(cabinet_, "");
  fs::current_path(previous);
  ASSERT_EQ(result, 0);
  ExpectExtracted(work / "a.txt", work / "sub" / "b.txt", work / "big.bin");
}

TEST_P(GcabCabinet, DamagedArchiveFails) {
  std::string bytes = ReadBytes(cabinet_);
  // Half the bytes keeps a valid header but cuts the data, so the failure must come during
  // extraction.
  bytes.resize(bytes.size() / 2);
  WriteBytes(cabinet_, bytes);
  EXPECT_EQ(ExtractCabinet(cabinet_, folder_ / "out" + kSeparator), -1);
}

// The last entry's stored name is rewritten in place (names are never compressed) to
// one that would leave the target. The whole extraction fails; earlier entries stay.
TEST_P(GcabCabinet, RefusesNamesThatLeaveTheTarget) {
  struct Case {
    std::string stored;  // as long as "xx_evil.txt"
    fs::path wouldLand;
  };
  const Case cases[] = {
      {"..\\evil.txt", folder_.path() / "evil.txt"},
      {"sub\\..\\..\\e", folder_.path() / "e"},
      {"../evil.txt", folder_.path() / "evil.txt"},
      {"\\lfcabx.txt", fs::path("/lfcabx.txt")},
      {"C:lfcabx.tx", fs::path("C:lfcabx.tx")},
  };
  const std::string original = ReadBytes(cabinet_);
  const std::size_t at = original.find("xx_evil.txt");
  ASSERT_NE(at, std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Equal length keeps every offset and size in the cabinet valid, so only the name differs.
    ASSERT_EQ(c.stored.size(), 11u);
    std::string crafted = original;
    crafted.replace(at, 11, c.stored);
    WriteBytes(cabinet_, crafted);
    const fs::path out = folder_.path() / "out";
    // Clearing out before each case means big.bin, checked below, must come from this run.
    fs::remove_all(out);
    EXPECT_EQ(ExtractCabinet(cabinet_, out.string() + kSeparator), -1);
    EXPECT_TRUE(fs::exists(out / "big.bin"));
    std::error_code ignored;
    // The error_code overloads keep odd paths such as "C:lfcabx.tx" from throwing out of the loop.
    EXPECT_FALSE(fs::exists(c.wouldLand, ignored));
    EXPECT_FALSE(fs::exists(out / c.stored, ignored));
    // Removes any escaped file so that one case cannot make a later case pass or fail.
    fs::remove(c.wouldLand, ignored);
  }
}

// Parameter names must be non-empty identifiers, so the empty gcab option is named "Stored".
INSTANTIATE_TEST_SUITE_P(StoredAndMszip, GcabCabinet, ::testing::Values("", "-z"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param).empty() ? "Stored" : "Mszip";
                         });

}  // namespace
}  // namespace lf
