/*
 * Checks the helpers that pass a course to the whiteboard program: the six-field course text, its
 * quoting as one Windows command-line argument, and the test of whether a page address lies under
 * the configured web root. The local argv splitter lets the quoting test check round trips. Each
 * quoted text must split back into exactly one argument that equals the original.
 */
#include "client/bridge.h"

#include <gtest/gtest.h>

#include <vector>

namespace lf::client {
namespace {

// Splits a command-line tail as the Windows C runtime does for argv.
std::vector<std::string> ParseWindowsArguments(std::string_view s) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // Only blanks are left, so there are no more arguments; an empty or all-blank string gives
    // zero arguments.
    if (i >= s.size()) break;
    std::string arg;
    // Each unescaped quote toggles this. While it is set, spaces and tabs belong to the argument.
    bool quoted = false;
    while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
      // Backslashes act as escapes only before a quote, so they are counted first and written once
      // the next character is known.
      std::size_t slashes = 0;
      while (i < s.size() && s[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < s.size() && s[i] == '"') {
        // Before a quote, each pair of backslashes becomes one. For example, three backslashes and
        // a quote give one backslash and a literal quote, because the odd backslash escapes the
        // quote.
        arg.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          arg += '"';
        } else if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          // Inside a quoted span, a doubled quote gives one literal quote and skips the second
          // one, so the span stays open.
          arg += '"';
          ++i;
        } else {
          // Any other quote opens or closes the quoted span and adds no character.
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, '\\');
        // The bounds check covers input that ends in backslashes; a blank outside quotes ends the
        // argument.
        if (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) arg += s[i++];
      }
    }
    // The argument is pushed even when it is empty, so a lone pair of quotes gives one empty
    // argument.
    args.push_back(arg);
  }
  return args;
}

// Six empty fields give 6 × 2 = 12 ampersands plus the 2 enclosing quotes, which is 14 characters.
TEST(CourseText, FieldsEachFollowedByTwoAmpersandsInQuotes) {
  const std::vector<std::string> six = {"A", "B", "C", "D", "E", "F"};
  EXPECT_EQ(CourseText(six), "\"A&&B&&C&&D&&E&&F&&\"");
  const std::vector<std::string> empty(6);
  EXPECT_EQ(CourseText(empty), "\"&&&&&&&&&&&&\"");
  EXPECT_EQ(CourseText(empty).size(), 14u);
  // Nothing inside a field is escaped.
  const std::vector<std::string> odd = {"1", "a&&b", "x\"y", "", "", ""};
  // Ampersands and quotes inside a field pass through unchanged.
  EXPECT_EQ(CourseText(odd), "\"1&&a&&b&&x\"y&&&&&&&&\"");
}

TEST(QuoteWindowsArgument, OrdinaryCourseTextsStayAsTheyAre) {
  const std::vector<std::string> fields = {"12", "语文 第一课", "小学", "张老师", "k7",
                                           "http://www.lfedu.example/c?id=12&x=1"};
  // For fields without quotes or backslashes, quoting CourseArgument's result gives exactly the
  // course text, even with spaces and non-ASCII characters.
  EXPECT_EQ(QuoteWindowsArgument(CourseArgument(fields)), CourseText(fields));
}

TEST(QuoteWindowsArgument, EveryTextArrivesAsOneArgument) {
  // The texts cover trailing backslashes, a backslash before a quote, embedded quotes, a tab and
  // the empty text.
  const char* texts[] = {"plain&&", "two words&&", "say \"hi\"&&", "C:\\dir\\&&", "end\\", "a\\\"b",
                         "\\\\\"\"", "", "tab\there", "\"", "x\\\\"};
  for (const char* text : texts) {
    const std::string quoted = QuoteWindowsArgument(text);
    const auto args = ParseWindowsArguments(quoted);
    // The empty text must also come back as one empty argument, not zero arguments.
    ASSERT_EQ(args.size(), 1u) << quoted;
    EXPECT_EQ(args[0], text) << quoted;
  }
}

// Only http counts. The host, and the port when given, must match the web root without regard to
// case and be followed by a slash. A web root with a path also fixes the leading path. Suffix
// hosts, user info before @, another port and the root appearing only in the path are all
// rejected.
TEST(IsPlatformAddress, OnlyPagesUnderTheWebRoot) {
  struct Case {
    const char* address;
    const char* webRoot;
    bool want;
  };
  const Case cases[] = {
      {"http://www.lfedu.example/home/techer/default", "www.lfedu.example", true},
      {"http://WWW.LFEDU.EXAMPLE/x", "www.lfedu.example", true},
      {"http://www.lfedu.example:8080/x", "www.lfedu.example:8080", true},
      {"http://www.lfedu.example/", "www.lfedu.example", true},
      {"http://www.lfedu.example", "www.lfedu.example", false},
      {"http://www.lfedu.example.evil.example/x", "www.lfedu.example", false},
      {"http://www.lfedu.example:8081/x", "www.lfedu.example:8080", false},
      {"http://www.lfedu.example@evil.example/x", "www.lfedu.example", false},
      {"https://www.lfedu.example/x", "www.lfedu.example", false},
      {"http://other.example/www.lfedu.example/x", "www.lfedu.example", false},
      {"http://host.example/edu/page", "host.example/edu", true},
      {"http://host.example/other/page", "host.example/edu", false},
      {"about:blank", "www.lfedu.example", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlatformAddress(c.address, c.webRoot), c.want) << c.address << " / " << c.webRoot;
  }
}

}  // namespace
}  // namespace lf::client
