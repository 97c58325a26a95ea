#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace lf {
namespace {

const std::string kRep = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(Text, Utf8ToUtf16) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE6\xB0\xB4", u"\u6C34"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},       // outside the BMP: a surrogate pair
      {"\x80", u"\uFFFD"},                          // lone continuation byte
      {"a\xFF" "b", u"a\uFFFDb"},                    // byte that never occurs in UTF-8
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                // overlong "/"
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},      // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;

  // A sequence cut short never swallows the character after it.
  for (const std::string& bad : {std::string("\xE6\xB0x"), std::string("\xF0\x9F\x98x")}) {
    const std::u16string out = Utf8ToUtf16(bad);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), u'x');
    EXPECT_EQ(out.find_first_not_of(u'\uFFFD'), out.size() - 1) << bad;
  }
}

TEST(Text, Utf16ToUtf8) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {u"\u6C34a", "\xE6\xB0\xB4" "a"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"\xD83D", kRep},                  // high surrogate at the end
      {u"\xD83Dx", kRep + "x"},           // high surrogate before a non-surrogate
      {u"\xDE00", kRep},                  // low surrogate alone
      {u"\xDE00\xD83D", kRep + kRep},     // pair in the wrong order
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;

  const std::string mixed = "a\xC3\xA9\xE6\xB0\xB4\xF0\x9F\x98\x80z";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(mixed)), mixed);
}

TEST(Text, Utf16LengthAndPrefix) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string water = "\xE6\xB0\xB4";
  struct Case {
    std::string text;
    std::size_t units;
    std::string prefix;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"abc", 0, ""},
      {"abc", 2, "ab"},
      {"abc", 10, "abc"},
      {water + "a", 1, water},       // counts characters, not bytes
      {"a" + emoji + "b", 2, "a"},   // a surrogate pair is never split
      {"a" + emoji + "b", 3, "a" + emoji},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16Prefix(c.text, c.units), c.prefix) << c.text << " " << c.units;

  EXPECT_EQ(Utf16Length(""), 0u);
  EXPECT_EQ(Utf16Length(water + "a"), 2u);
  EXPECT_EQ(Utf16Length("a" + emoji + "b"), 4u);
  EXPECT_EQ(Utf16Length("\x80\xFF"), 2u);  // each bad byte reads as one U+FFFD
}

class AnsiText : public testing::Test {
 protected:
  void SetUp() override {
    SetAnsiCodePage(936);  // ignored on Windows, where the system's code page counts
    if (AnsiCodePage() != 936) GTEST_SKIP() << "needs the GBK code page (936)";
  }
};

TEST_F(AnsiText, GbkRoundTrip) {
  struct Case {
    std::string gbk;
    std::string utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"abc=1\r\n", "abc=1\r\n"},
      {"\xCB\xAE", "\xE6\xB0\xB4"},                                    // 水
      {"\xE1\xB0\xB7\xE5\xBD\xCC\xD1\xA7", "\xE5\xB2\x9A\xE5\xB3\xB0\xE6\x95\x99\xE5\xAD\xA6"},  // 岚峰教学
      {"\x80", "\xE2\x82\xAC"},                                        // the euro sign of code page 936
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf8(c.gbk), c.utf8) << c.utf8;
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.gbk) << c.utf8;
  }
}

TEST_F(AnsiText, UnconvertibleCharactersBecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string gbk;
  };
  const Case cases[] = {
      {"\xE0\xB8\x81", "?"},                                   // Thai letter: not in GBK
      {"\xE6\xB0\xB4\xE0\xB8\x81" "a", "\xCB\xAE?a"},
      {"a\xF0\x9F\x98\x80" "b", "a??b"},                       // one "?" per UTF-16 unit
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.gbk) << c.utf8;
}

TEST(Text, AsciiCaseFolding) {
  EXPECT_TRUE(EqualsNoCase("Update", "uPDATE"));
  EXPECT_FALSE(EqualsNoCase("update", "updates"));
  // Only ASCII letters fold; other bytes compare as they are.
  EXPECT_FALSE(EqualsNoCase("\xC3\x84", "\xC3\xA4"));
  EXPECT_EQ(AsciiUpper("webRoot\xC3\xA4"), "WEBROOT\xC3\xA4");
  EXPECT_EQ(AsciiLower("WebRoot"), "webroot");
}

}  // namespace
}  // namespace lf
