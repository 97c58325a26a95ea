// Reading an FTP LIST answer (see ftp_listing.h).
#include "ftp_listing.h"

#include <array>
#include <cctype>
#include <string>

namespace lf::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits off the next blank-separated word; `rest` keeps what follows, blanks included.
std::string_view NextWord(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && IsBlank(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  const std::string_view word = rest.substr(start, end - start);
  // rest resumes at the end of the word, so the blanks before the next word stay in it; only
  // blanks left gives an empty word.
  rest.remove_prefix(end);
  return word;
}

// The name after the last word of the fixed fields: one separating blank run goes.
std::string_view NameAfter(std::string_view rest) {
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  return rest;
}

// Digits only: no sign and no blanks; an empty word is no number.
std::optional<std::uint64_t> Number(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The three-letter English month names, in any case.
bool IsMonth(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() != 3) return false;
  std::string lower(word);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto month : kMonths)
    if (lower == month) return true;
  return false;
}

struct Entry {
  // Points into the listing text, so it must not outlive it; size is empty for a directory.
  std::string_view name;
  std::optional<std::uint64_t> size;
};

// "-rw-r--r--  1 owner group  1234 Dec 16 04:03 name": the size is the number before the
// month, whether or not the group column is there; a link's " -> target" is not its name.
std::optional<Entry> UnixEntry(std::string_view line) {
  std::string_view rest = line;
  const std::string_view mode = NextWord(rest);
  // The mode needs at least ten characters, the first a file-type letter.
  if (mode.size() < 10 || std::string_view("-dlbcps").find(mode.front()) == std::string_view::npos) return std::nullopt;
  std::string_view previous;
  // Each word is tried as the month of "Dec 16 04:03" or "Dec 16 2025", whose word before must be
  // the size. In "1 owner group 1234 Dec 16 04:03 name", "Dec" is word 4, with "1234" before it.
  for (int field = 0; field < 6 && !rest.empty(); ++field) {
    std::string_view afterMonth = rest;
    const std::string_view word = NextWord(afterMonth);
    std::string_view afterDate = afterMonth;
    const std::string_view day = NextWord(afterDate);
    const std::string_view timeOrYear = NextWord(afterDate);
    const bool date = IsMonth(word) && day.size() <= 2 && Number(day) &&
                      (timeOrYear.find(':') != std::string_view::npos || (timeOrYear.size() == 4 && Number(timeOrYear)));
    // On the first word previous is empty, so no date can match without a size before it.
    if (date && Number(previous)) {
      std::string_view name = NameAfter(afterDate);
      if (mode.front() == 'l') name = name.substr(0, name.find(" -> "));
      return Entry{name, Number(previous)};
    }
    previous = word;
    rest = afterMonth;
  }
  return std::nullopt;
}

// "12-16-25  04:03AM       1234 name" or "... <DIR> name".
std::optional<Entry> DosEntry(std::string_view line) {
  std::string_view rest = line;
  const std::string_view date = NextWord(rest);
  const std::string_view time = NextWord(rest);
  // Only the separators' positions are checked, as in "12-16-25" and "04:03AM".
  if (date.size() < 8 || date[2] != '-' || time.size() < 5 || time[2] != ':') return std::nullopt;
  const std::string_view sizeOrDir = NextWord(rest);
  const std::string_view name = NameAfter(rest);
  if (sizeOrDir == "<DIR>") return Entry{name, std::nullopt};
  const auto size = Number(sizeOrDir);
  if (!size) return std::nullopt;
  return Entry{name, size};
}

}  // namespace

// Lines are read in the Unix form first, then the DOS form; others are skipped. The first exact,
// case-sensitive name match wins, and a directory match gives nothing, as no match does.
std::optional<std::uint64_t> ListedSize(std::string_view listing, std::string_view name) {
  while (!listing.empty()) {
    const std::size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    // The last line may lack a newline.
    listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    auto entry = UnixEntry(line);
    if (!entry) entry = DosEntry(line);
    if (entry && entry->name == name) return entry->size;
  }
  return std::nullopt;
}

}  // namespace lf::platform
