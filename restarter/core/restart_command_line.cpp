/*
 * Parses the restart helper's arguments. A small tokenizer splits the five fixed fields on blanks,
 * with quotes grouping and being dropped. Whatever follows those fields is then re-read with ";"
 * and "," also as separators to collect component names. Each name is cut to its last path part
 * and kept once, ignoring letter case. SkipProgramName strips the helper's own name from the full
 * command line before parsing.
 */
#include "restart_command_line.h"

#include <algorithm>

#include "common/text.h"

namespace lf::restarter {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads words from a command line: quotes group and are dropped, a separator outside
// quotes ends a word. An empty pair of quotes is a word of its own (an empty value).
class Words {
 public:
  Words(std::string_view text, std::string_view separators) : text_(text), separators_(separators) {}

  std::optional<std::string> Next() {
    while (pos_ < text_.size() && IsSeparator(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    std::string word;
    bool quoted = false;
    for (; pos_ < text_.size(); ++pos_) {
      const char c = text_[pos_];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && IsSeparator(c)) {
        break;
      } else {
        word += c;
      }
    }
    return word;
  }

  // Starts just after the last word read, including the separator that ended it; the component
  // reader skips that as a leading separator.
  std::string_view Rest() const { return text_.substr(std::min(pos_, text_.size())); }

 private:
  bool IsSeparator(char c) const { return separators_.find(c) != std::string_view::npos; }

  std::string_view text_;
  std::string_view separators_;
  std::size_t pos_ = 0;
};

// Accepts 1 to 10 decimal digits and no sign. The 64-bit accumulator cannot overflow on 10 digits
// before the range check. "4294967295" is accepted; "4294967296", "0" and "-1" are refused.
std::optional<std::uint32_t> ParseProcessId(const std::string& word) {
  if (word.empty() || word.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The last part of a path: a component is always taken from TEMP by its name and put
// beside the application, never elsewhere.
std::string BaseName(const std::string& path) {
  // ":" also cuts, so "C:evil.dll" keeps only "evil.dll".
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::optional<RestartCommandLine> ParseRestartCommandLine(std::string_view arguments) {
  Words words(arguments, " \t");
  RestartCommandLine result;
  const auto pid = words.Next();
  const auto mode = words.Next();
  const auto application = words.Next();
  const auto parameters = words.Next();
  const auto temp = words.Next();
  if (!pid || !mode || !application || !parameters || !temp) return std::nullopt;
  const auto id = ParseProcessId(*pid);
  if (!id || (*mode != "L" && *mode != "X") || application->empty() || temp->empty()) return std::nullopt;
  result.processId = *id;
  result.logging = *mode == "L";
  result.application = *application;
  result.parameters = *parameters;
  result.tempFolder = *temp;

  Words names(words.Rest(), " \t;,");
  while (const auto name = names.Next()) {
    const std::string base = BaseName(*name);
    // Drops empty names, "." and "..". "..\..\Windows\evil.dll" keeps "evil.dll", and a bare ".."
    // or "" adds nothing.
    if (base.empty() || base == "." || base == "..") continue;
    // The comparison ignores case, so "A.EXE" after "a.exe" is dropped and the first spelling is
    // kept.
    const bool seen = std::any_of(result.components.begin(), result.components.end(),
                                  [&](const std::string& known) { return EqualsNoCase(known, base); });
    if (!seen) result.components.push_back(base);
  }
  return result;
}

// A quoted name runs to its closing quote, and an unclosed one consumes everything. An unquoted
// name runs to the first blank. The result keeps the blank that follows the name.
std::string_view SkipProgramName(std::string_view commandLine) {
  std::size_t pos = 0;
  while (pos < commandLine.size() && IsBlank(commandLine[pos])) ++pos;
  if (pos < commandLine.size() && commandLine[pos] == '"') {
    const std::size_t close = commandLine.find('"', pos + 1);
    pos = close == std::string_view::npos ? commandLine.size() : close + 1;
  } else {
    while (pos < commandLine.size() && !IsBlank(commandLine[pos])) ++pos;
  }
  return commandLine.substr(pos);
}

}  // namespace lf::restarter
