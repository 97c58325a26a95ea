// The {NAME} walk with converters whose values hold braces: values that name other
// prefixes, themselves, half a name, or (from the input) anything at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/paths.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::map<std::string, std::string>& Table() {
  static const std::map<std::string, std::string> table = {
      {"APP", lf::NormalisePrefixValue("D:\\Prog\\")},
      {"WIN", lf::NormalisePrefixValue("C:\\")},
      {"DOC", lf::NormalisePrefixValue("")},
      {"NEST", "{APP}\\{WIN}"},
      {"SELF", "x{SELF}y"},
      {"PING", "{PONG}"},
      {"PONG", "a{PING}"},
      {"HALF", "{A"},
      {"OPEN", "{"},
      {"CLOSE", "}"},
      {"TWICE", "{TWICE}{TWICE}"},
  };
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The text comes first; after each NUL byte follows the value of the name "0", "1", ...
  std::vector<std::string> values;
  std::size_t end = input.find('\0');
  const std::string_view text = input.substr(0, end);
  while (end != std::string_view::npos) {
    const std::size_t next = input.find('\0', end + 1);
    values.emplace_back(input.substr(end + 1, next == std::string_view::npos ? next : next - end - 1));
    end = next;
  }

  std::size_t calls = 0;
  std::size_t longest = 0;
  const auto convert = [&](const std::string& name) {
    ++calls;
    for (char c : name) Check(c < 'a' || c > 'z');  // names arrive upper-cased
    std::string value;
    if (const auto it = Table().find(name); it != Table().end()) {
      value = it->second;
    } else if (name.size() == 1 && name[0] >= '0' && name[0] - '0' < static_cast<int>(values.size())) {
      value = values[static_cast<std::size_t>(name[0] - '0')];
    }
    if (value.size() > longest) longest = value.size();
    return value;
  };
  const std::string result = lf::WalkPrefixes(text, convert);
  // Converter calls: at most the bounded expansions, plus one per "}" that stays.
  Check(calls <= lf::kMaxPrefixExpansions + result.size());
  Check(result.size() <= text.size() + lf::kMaxPrefixExpansions * longest);
  if (text.find('{') == std::string_view::npos) Check(result == text);

  // With values that hold no braces, a second walk changes nothing.
  const auto plain = [](const std::string& name) {
    return name.size() <= 3 && !name.empty() && name[0] == 'A' ? lf::NormalisePrefixValue(name + ":\\") : std::string();
  };
  const std::string once = lf::WalkPrefixes(text, plain);
  Check(lf::WalkPrefixes(once, plain) == once);

  // A normalised value never ends in a backslash.
  const std::string normal = lf::NormalisePrefixValue(std::string(text));
  Check(!normal.empty() && normal.back() != '\\');
  return 0;
}
