#include "engine/version.h"

#include <gtest/gtest.h>

#include <climits>

namespace lf {
namespace {

constexpr tfvi kNone{-1, -1};

TEST(StrToVersion, ReadsControlFileTexts) {
  struct Case {
    const char* text;
    tfvi expected;
  };
  const Case cases[] = {
      {"2.1.4.0", MakeVersion(2, 1, 4, 0)},
      {"2,1,4,0", MakeVersion(2, 1, 4, 0)},
      {"2.1.4", MakeVersion(2, 1, 4, 0)},
      {"2.1", MakeVersion(2, 1, 0, 0)},
      {"7", MakeVersion(7, 0, 0, 0)},
      {"1.", MakeVersion(1, 0, 0, 0)},
      // The comma wins when both occur; the rest "2.3" holds no comma and reads as 2.
      {"1,2.3", MakeVersion(1, 2, 0, 0)},
      {"1.2,3.4", MakeVersion(1, 3, 0, 0)},
      // Each number is taken modulo 65536, even when longer than any integer.
      {"65536.65537.65538.65539", MakeVersion(0, 1, 2, 3)},
      {"100000000000000000000", MakeVersion(0, 0, 0, 0)},  // 10^20 is a multiple of 65536
      {"65535.65534.65535.65534", MakeVersion(65535, 65534, 65535, 65534)},
      // A first number that is not clean ends the walk: the whole rest is the second.
      {"x.5.6.7", MakeVersion(0, 5, 0, 0)},
      {" 1.2", MakeVersion(0, 2, 0, 0)},
      {".5", MakeVersion(0, 5, 0, 0)},
      {"1a.2.3.4", MakeVersion(1, 2, 0, 0)},
      // A second number that is not clean: the remainder gives the third number only.
      {"1.2x.3.4", MakeVersion(1, 2, 3, 0)},
      {"1.2.3x", MakeVersion(1, 2, 3, 0)},
      // A third number counts for its leading digits; the fourth must be clean.
      {"1.2.3x.4", MakeVersion(1, 2, 3, 4)},
      {"1.2..4", MakeVersion(1, 2, 0, 4)},
      {"1.2.3.65536", MakeVersion(1, 2, 3, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToVersion(c.text), c.expected) << VersionToStr(StrToVersion(c.text));
    EXPECT_TRUE(HasVersion(StrToVersion(c.text)));
  }
}

TEST(StrToVersion, TextsThatGiveNoVersion) {
  struct Case {
    const char* text;
    tfvi expected;
  };
  const Case cases[] = {
      {"", kNone},
      {"abc", kNone},
      {"12abc", kNone},  // a single number must be clean
      {"-1", kNone},
      {"+1", kNone},
      // A fourth "number" that is not clean leaves versionls at -1; versionms is kept.
      {"1.2.3.4.5", {MakeVersion(1, 2, 0, 0).versionms, -1}},
      {"1.2.3.", {MakeVersion(1, 2, 0, 0).versionms, -1}},
      {"1.2.3.4x", {MakeVersion(1, 2, 0, 0).versionms, -1}},
      {"1,2,3,4,5", {MakeVersion(1, 2, 0, 0).versionms, -1}},
      // A first word that reads 65535.65535 is -1 itself.
      {"65535.65535.1.2", {-1, MakeVersion(0, 0, 1, 2).versionls}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToVersion(c.text), c.expected) << VersionToStr(StrToVersion(c.text));
    EXPECT_FALSE(HasVersion(StrToVersion(c.text)));
  }
}

TEST(VersionToStr, WritesFourUnsignedNumbers) {
  struct Case {
    tfvi version;
    const char* text;
  };
  const Case cases[] = {
      {{0x00020001, 0x00040000}, "2.1.4.0"},
      {kNone, "65535.65535.65535.65535"},
      {{0, 0}, "0.0.0.0"},
      {{INT32_MIN, 1}, "32768.0.0.1"},
      {{0x7FFFFFFF, INT32_MIN + 0xFFFF}, "32767.65535.32768.65535"},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionToStr(c.version), c.text);
}

TEST(IsVersionNewer, ComparesSignedWordsFirstToLast) {
  struct Case {
    const char* n;
    const char* l;
    bool newer;
  };
  const Case cases[] = {
      {"1.0.0.1", "1.0.0.0", true},
      {"1.0.0.0", "1.0.0.1", false},
      {"2.0.0.0", "1.65535.65535.65535", true},
      {"1.1.0.0", "1.0.9.9", true},
      {"1.2.3.4", "1.2.3.4", false},
      // A first or third number of 32768 or more makes its word negative.
      {"40000.0.0.0", "1.0.0.0", false},
      {"1.0.0.0", "40000.0.0.0", true},
      {"1.0.40000.0", "1.0.0.0", false},
      {"1.0.32767.0", "1.0.0.0", true},
      // No version (-1, -1) ranks below ordinary versions, above "negative" ones.
      {"0.0.0.0", "abc", true},
      {"abc", "0.0.0.0", false},
      {"abc", "40000.0.0.0", true},
      {"abc", "abc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsVersionNewer(StrToVersion(c.n), StrToVersion(c.l)), c.newer) << c.n << " vs " << c.l;
  }
}

}  // namespace
}  // namespace lf
