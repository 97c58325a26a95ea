/*
 * Reads an INI-style control file into memory once and answers typed lookups from it. Text,
 * integers, flags, presence, messages and versions all start from the same section-and-key lookup.
 * When a key is missing or does not parse, the caller's default is used. Integers may be decimal
 * or hexadecimal with "$" or "0x" and must fit in 32 bits. Messages turn each backslash-n pair
 * into a carriage return.
 */
#include "engine/control_file.h"

#include "engine/platform.h"

namespace lf {

ControlFile ControlFile::Open(const std::string& path) {
  const auto bytes = platform::ReadWholeFile(path);
  // An unreadable file gives a default-constructed ControlFile without going through FromBytes, so
  // loaded_ is not set to true here.
  if (!bytes) return ControlFile();
  return FromBytes(*bytes);
}

ControlFile ControlFile::FromBytes(std::string_view bytes) {
  ControlFile f;
  f.doc_ = IniDocument::Parse(bytes);
  f.loaded_ = true;
  return f;
}

std::string ControlFile::Text(std::string_view section, std::string_view key, std::string_view def) const {
  return doc_.ReadString(section, key, def);
}

std::int32_t ControlFile::Integer(std::string_view section, std::string_view key, std::int32_t def) const {
  const auto value = doc_.Read(section, key);
  if (!value) return def;
  // The default covers both a missing key and text that does not parse, such as "12a".
  return ParseControlInteger(*value).value_or(def);
}

bool ControlFile::Flag(std::string_view section, std::string_view key, bool def) const {
  // Only exactly 1 is true, so "2" and "-1" read as false. A missing or unparsable value turns def
  // into 1 or 0 first.
  return Integer(section, key, def ? 1 : 0) == 1;
}

bool ControlFile::Presence(std::string_view section, std::string_view key) const {
  // A key whose value is empty counts as absent.
  return !Text(section, key).empty();
}

std::string ControlFile::Message(std::string_view section, std::string_view key) const {
  return ExpandMessage(Text(section, key));
}

tfvi ControlFile::Version(std::string_view section, std::string_view key) const {
  return StrToVersion(Text(section, key));
}

std::optional<std::int32_t> ParseControlInteger(std::string_view text) {
  // Leading blanks are allowed, as the platform's number conversion allows them.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // A sign, "$" or "0x" with no digits after it is refused, as in "-" or "0x". Trailing blanks
  // also fail, because they are not digits.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Checked after each digit, so the running value stays at most 0xFFFFFFFF times the base plus
    // a digit and cannot wrap the 64-bit total.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (base == 16) {
    // Eight hexadecimal digits give all 32 bits: 80000000 and above are negative.
    const auto bits = static_cast<std::uint32_t>(value);
    const auto signedValue = static_cast<std::int32_t>(bits);
    // "$FFFFFFFF" gives -1, and "-$1" gives 0 - 1 = 0xFFFFFFFF, which is also -1.
    return negative ? static_cast<std::int32_t>(0u - bits) : signedValue;
  }
  // Decimal accepts -2147483648 but refuses 2147483648.
  if (negative ? value > 2147483648ull : value > 2147483647ull) return std::nullopt;
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value)) : static_cast<std::int32_t>(value);
}

std::string ExpandMessage(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the two-character pair is replaced, so "a\nb" becomes "a", carriage return, "b". A
    // trailing lone backslash is copied as is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\r';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace lf
