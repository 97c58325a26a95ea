#include "engine/paths.h"

#include <vector>

#include "common/text.h"

namespace lf {

namespace {

// A value inserted by the walk. Text after it never changes while the walk is inside
// it, so its end is kept as the length of the text that follows it.
struct InsertedValue {
  std::string name;
  std::size_t tail = 0;
};

}  // namespace

std::string WalkPrefixes(std::string_view text, const PrefixConverter& convert) {
  std::string s(text);
  std::vector<InsertedValue> inside;  // innermost last; each ends within the one before
  std::size_t expansions = 0;
  constexpr std::size_t kNone = std::string::npos;
  std::size_t open = kNone;
  std::size_t i = 0;
  while (i < s.size()) {
    while (!inside.empty() && s.size() - inside.back().tail <= i) inside.pop_back();

    if (s[i] == '{' && open == kNone) {
      open = i++;
      continue;
    }
    if (s[i] != '}' || open == kNone) {
      ++i;
      continue;
    }

    const std::string name = AsciiUpper(std::string_view(s).substr(open + 1, i - open - 1));
    bool selfReference = false;
    for (const InsertedValue& v : inside) selfReference = selfReference || v.name == name;

    std::string value;
    if (!selfReference && expansions < kMaxPrefixExpansions) value = convert(name);
    if (value.empty()) {
      ++i;
    } else {
      const std::size_t tail = s.size() - (i + 1);
      s.replace(open, i + 1 - open, value);
      inside.push_back({name, tail});
      ++expansions;
      i = open;
    }
    open = kNone;
  }
  return s;
}

std::string NormalisePrefixValue(std::string value) {
  value = AddBackslash(std::move(value));
  // Characters are counted as UTF-16 units; a drive letter is one unit.
  const std::u16string units = Utf8ToUtf16(value);
  if (units.size() > 3 && units[1] == u':') {
    value.pop_back();
  } else {
    value += '.';
  }
  return value;
}

std::string AddBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

}  // namespace lf
