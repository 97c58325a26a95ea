#include "engine/version.h"

namespace lf {

namespace {

// One number of a version text: its value modulo 65536 and whether the text was a
// clean decimal number (one or more digits and nothing else). A text that is not clean
// counts for its leading digits, 0 when it has none.
struct VersionNumber {
  std::uint32_t value = 0;
  bool clean = false;
};

VersionNumber ReadNumber(std::string_view text) {
  VersionNumber n;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n.value = (n.value * 10 + static_cast<std::uint32_t>(text[i] - '0')) & 0xFFFFu;
  }
  n.clean = i > 0 && i == text.size();
  return n;
}

std::int32_t Word(std::uint32_t high, std::uint32_t low) {
  return static_cast<std::int32_t>(((high & 0xFFFFu) << 16) | (low & 0xFFFFu));
}

}  // namespace

tfvi MakeVersion(std::uint32_t ms, std::uint32_t ls) {
  return tfvi{static_cast<std::int32_t>(ms), static_cast<std::int32_t>(ls)};
}

tfvi MakeVersion(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return tfvi{Word(a, b), Word(c, d)};
}

bool HasVersion(const tfvi& v) { return v.versionms != -1 && v.versionls != -1; }

tfvi StrToVersion(std::string_view text) {
  tfvi result;  // no version

  char sep = 0;
  if (text.find(',') != std::string_view::npos) {
    sep = ',';
  } else if (text.find('.') != std::string_view::npos) {
    sep = '.';
  } else {
    const VersionNumber n = ReadNumber(text);
    if (n.clean) {
      result.versionms = Word(n.value, 0);
      result.versionls = 0;
    }
    return result;
  }

  // First number; when nothing more follows (or it was not clean) the whole rest is
  // read as the second number and the version ends there.
  const std::size_t first = text.find(sep);
  const VersionNumber a = ReadNumber(text.substr(0, first));
  const std::string_view rest = text.substr(first + 1);
  const std::size_t second = rest.find(sep);
  if (second == std::string_view::npos || !a.clean) {
    result.versionms = Word(a.value, ReadNumber(rest).value);
    result.versionls = 0;
    return result;
  }

  const VersionNumber b = ReadNumber(rest.substr(0, second));
  result.versionms = Word(a.value, b.value);
  const std::string_view remainder = rest.substr(second + 1);
  const std::size_t third = remainder.find(sep);
  if (third == std::string_view::npos || !b.clean) {
    result.versionls = Word(ReadNumber(remainder).value, 0);
    return result;
  }

  // Third and fourth numbers: the fourth is everything after the third separator and
  // must be clean, so 1.2.3.4.5 leaves versionls at -1.
  const VersionNumber c = ReadNumber(remainder.substr(0, third));
  const VersionNumber d = ReadNumber(remainder.substr(third + 1));
  if (d.clean) result.versionls = Word(c.value, d.value);
  return result;
}

std::string VersionToStr(const tfvi& v) {
  const auto ms = static_cast<std::uint32_t>(v.versionms);
  const auto ls = static_cast<std::uint32_t>(v.versionls);
  return std::to_string(ms >> 16) + '.' + std::to_string(ms & 0xFFFFu) + '.' +
         std::to_string(ls >> 16) + '.' + std::to_string(ls & 0xFFFFu);
}

bool IsVersionNewer(const tfvi& n, const tfvi& l) {
  return n.versionms > l.versionms || (n.versionms == l.versionms && n.versionls > l.versionls);
}

}  // namespace lf
