#include "engine/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>

#include "common/text.h"

namespace lf {
namespace {

// A prefix table as a converter sees it: upper-case names, normalised values.
std::string FakeConvert(const std::string& name) {
  static const std::map<std::string, std::string> table = {
      {"APP", NormalisePrefixValue("D:\\Prog\\")},
      {"ROOT", NormalisePrefixValue("D:\\")},
      {"UNC", NormalisePrefixValue("\\\\server\\share")},
      {"DOC", NormalisePrefixValue("")},
      {"NEST", "{APP}\\sub"},    // a value that names another prefix
      {"HALF", "{A"},            // a value that completes a name with the text after it
      {"SELF", "C:\\{SELF}"},    // a folder whose name is its own prefix
      {"LOWER", "{app}"},
      {"PING", "{PONG}"},
      {"PONG", "{PING}"},
  };
  const auto it = table.find(name);
  return it == table.end() ? std::string() : it->second;
}

TEST(WalkPrefixes, ExpandsKnownNamesAndLeavesTheRest) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"{APP}\\x.exe", "D:\\Prog\\x.exe"},
      {"{app}\\x.exe", "D:\\Prog\\x.exe"},
      {"{aPp}\\x.exe", "D:\\Prog\\x.exe"},
      {"{ROOT}\\x.exe", "D:\\.\\x.exe"},
      {"{UNC}\\x.exe", "\\\\server\\share\\.\\x.exe"},
      {"{DOC}\\x.txt", ".\\x.txt"},
      {"{FOO}\\x.exe", "{FOO}\\x.exe"},
      {"{{APP}}", "{{APP}}"},  // the name is "{APP", which is unknown
      {"{APP", "{APP"},
      {"{A{B}", "{A{B}"},
      {"{}", "{}"},
      {"}{APP}", "}D:\\Prog"},
      {"{FOO}{APP}", "{FOO}D:\\Prog"},
      {"{APP};{ROOT}", "D:\\Prog;D:\\."},
      {"a{APP}b{APP}c", "aD:\\ProgbD:\\Progc"},
      {"", ""},
      {"plain", "plain"},
      // The walk resumes at the start of an inserted value.
      {"{NEST}\\a", "D:\\Prog\\sub\\a"},
      {"{LOWER}", "D:\\Prog"},
      {"{HALF}PP}\\x", "D:\\Prog\\x"},
      // A name inside its own value stays as written instead of expanding forever.
      {"{SELF}\\x", "C:\\{SELF}\\x"},
      {"{PING}", "{PING}"},
      {"{SELF}{SELF}", "C:\\{SELF}C:\\{SELF}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WalkPrefixes(c.text, FakeConvert), c.expected) << c.text;
  }
}

TEST(WalkPrefixes, StopsExpandingAfterTheLimit) {
  // Every value names a new prefix: A -> {AX} -> {AXX} ...
  std::size_t calls = 0;
  const std::string result = WalkPrefixes("<{A}>", [&](const std::string& name) {
    ++calls;
    return "{" + name + "X}";
  });
  EXPECT_EQ(calls, kMaxPrefixExpansions);
  EXPECT_EQ(result, "<{A" + std::string(kMaxPrefixExpansions, 'X') + "}>");
}

TEST(WalkPrefixes, ConverterErrorsEndTheWalk) {
  const auto throwing = [](const std::string&) -> std::string { throw std::runtime_error("no folder"); };
  EXPECT_THROW((void)WalkPrefixes("{LAD}\\x", throwing), std::runtime_error);
  EXPECT_NO_THROW((void)WalkPrefixes("no prefix {here", throwing));
}

TEST(NormalisePrefixValue, DropsOrCompletesTheTrailingBackslash) {
  struct Case {
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\Windows", "C:\\Windows"},
      {"C:\\Windows\\", "C:\\Windows"},
      {"C:\\", "C:\\."},
      {"C:", "C:\\."},
      {"\\\\server\\share", "\\\\server\\share\\."},
      {"", "."},
      {".", ".\\."},
      {"C:\\中文\\", "C:\\中文"},
      {"中:\\", "中:\\."},  // three characters, though more bytes
  };
  for (const Case& c : cases) EXPECT_EQ(NormalisePrefixValue(c.value), c.expected) << c.value;
}

TEST(AddBackslash, AppendsOnlyWhenMissing) {
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("a"), "a\\");
  EXPECT_EQ(AddBackslash("a\\"), "a\\");
  EXPECT_EQ(AddBackslash("a\\\\"), "a\\\\");
  EXPECT_EQ(AddBackslash("a/"), "a/\\");
}

// A fresh folder under the system's temp folder, removed afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto base = std::filesystem::temp_directory_path();
    for (int n = 0;; ++n) {
      root_ = base / ("lf_paths_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                      "_" + std::to_string(n));
      if (std::filesystem::create_directory(root_)) break;
    }
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // An engine path (Windows form) below the folder.
  std::string Engine(const std::string& relative) const {
    const std::u8string root = root_.u8string();
    return std::string(root.begin(), root.end()) + "\\" + relative;
  }
  bool IsDir(const std::string& relative) const {
    std::u8string native(relative.begin(), relative.end());
#ifndef _WIN32
    for (char8_t& ch : native) ch = ch == u8'\\' ? u8'/' : ch;
#endif
    return std::filesystem::is_directory(root_ / native);
  }

  std::filesystem::path root_;
};

TEST_F(TempFolder, ForceDirsCreatesEveryMissingParent) {
  EXPECT_TRUE(ForceDirs(Engine("a\\b\\c")));
  EXPECT_TRUE(IsDir("a\\b\\c"));
  EXPECT_TRUE(ForceDirs(Engine("a\\b\\c")));  // existing
  EXPECT_TRUE(ForceDirs(Engine("a\\d\\e\\")));  // one trailing backslash is dropped
  EXPECT_TRUE(IsDir("a\\d\\e"));
  EXPECT_TRUE(ForceDirs(Engine("中文\\目录")));
  EXPECT_TRUE(IsDir("中文\\目录"));
#ifndef _WIN32
  // Natively a colon is part of a name, not the end of a drive.
  EXPECT_TRUE(ForceDirs(Engine("x\\a:b\\c")));
  EXPECT_TRUE(IsDir("x\\a:b\\c"));
#endif
}

TEST_F(TempFolder, ForceDirsFailsBelowAFile) {
  std::ofstream(root_ / "file") << "x";
  EXPECT_FALSE(ForceDirs(Engine("file\\sub")));
  EXPECT_FALSE(ForceDirs(Engine("file\\sub\\deeper")));
  EXPECT_FALSE(std::filesystem::exists(root_ / "file" / "sub"));
}

TEST(ForceDirs, ShortPathsCountAsExisting) {
  // No disk access decides these: an empty path and anything of up to 2 characters.
  EXPECT_TRUE(ForceDirs(""));
  EXPECT_TRUE(ForceDirs("Q:"));
  EXPECT_TRUE(ForceDirs("Q:\\"));
  EXPECT_TRUE(ForceDirs("\\"));
}

TEST_F(TempFolder, DirExistsOnlyForFolders) {
  std::ofstream(root_ / "file") << "x";
  EXPECT_TRUE(DirExists(Engine("")));
  EXPECT_FALSE(DirExists(Engine("file")));
  EXPECT_FALSE(DirExists(Engine("missing")));
}

}  // namespace
}  // namespace lf
