// The page bridge's rules, apart from COM or script glue: what window.external answers,
// which pages may hand over a course, and the course text in its forms.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lf::client {

// The value GetLFApp answers.
inline constexpr std::string_view kGetLFAppValue = "lfeduapp";
inline constexpr std::size_t kCreateLFTArgumentCount = 6;
inline constexpr std::size_t kShowHintArgumentCount = 2;

// One argument as a page's script passed it: text, or anything else (a number, a
// Boolean, null, an object).
struct BridgeValue {
  bool isText = false;
  std::string text;

  static BridgeValue Text(std::string value) { return {true, std::move(value)}; }
  static BridgeValue Other() { return {}; }
};

// The outcome of a bridge call: success, or an error the calling script sees as an
// exception with this message.
struct BridgeResult {
  bool ok = true;
  std::string error;

  static BridgeResult Ok() { return {}; }
  static BridgeResult Error(std::string_view message) { return {false, std::string(message)}; }
};

// Whether a document's address is a page of the platform: it begins with
// "http://" + webRoot + "/" (letter case aside, as host names compare).
bool IsPlatformAddress(std::string_view address, std::string_view webRoot);

// The course text: a double quote, every field followed by "&&", a double quote.
std::string CourseText(std::span<const std::string> fields);
// The one argument the whiteboard program receives: the course text without its
// enclosing quotes.
std::string CourseArgument(std::span<const std::string> fields);
// One argument quoted for a Windows command line so that the program's argument parser
// gives it back unchanged: enclosed in double quotes, a double quote escaped by a
// backslash, backslashes before a quote or the end doubled. For a course argument
// without quotes or backslashes this is the course text itself.
std::string QuoteWindowsArgument(std::string_view argument);

}  // namespace lf::client
