/*
 * Checks whether an address lies under the platform's root and builds the course text for the
 * whiteboard: every field followed by "&&", then quoted for the message, or escaped as one Windows
 * command-line argument when the program is started.
 */
#include "client/bridge.h"

#include "common/text.h"

namespace lf::client {

bool IsPlatformAddress(std::string_view address, std::string_view webRoot) {
  const std::string prefix = "http://" + std::string(webRoot) + "/";
  return address.size() >= prefix.size() && EqualsNoCase(address.substr(0, prefix.size()), prefix);
}

std::string CourseArgument(std::span<const std::string> fields) {
  std::string out;
  for (const std::string& field : fields) {
    out += field;
    out += "&&";
  }
  return out;
}

std::string CourseText(std::span<const std::string> fields) { return "\"" + CourseArgument(fields) + "\""; }

std::string QuoteWindowsArgument(std::string_view argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote; backslashes elsewhere
    // stay as they are.
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

}  // namespace lf::client
