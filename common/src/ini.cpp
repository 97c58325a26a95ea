#include "common/ini.h"

#include "common/text.h"

namespace lf {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The blanks the Windows reader strips around names and values: ASCII white space only,
// so an ideographic or no-break space is part of the text.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

struct LineInfo {
  enum Kind { Other, Blank, Comment, Section, Key } kind = Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key lines: the text after the first "=", trimmed
};

LineInfo Classify(std::string_view text) {
  LineInfo info;
  const std::string_view t = Trim(text);
  if (t.empty()) {
    info.kind = LineInfo::Blank;
    return info;
  }
  if (t.front() == ';') {
    info.kind = LineInfo::Comment;
    return info;
  }
  if (t.front() == '[') {
    // The name runs to the last "]"; anything after it is ignored. A "[" line without
    // "]" is not a head and may still be a key line ("[x=1" is the key "[x").
    const std::size_t close = t.rfind(']');
    if (close != npos) {
      info.kind = LineInfo::Section;
      info.name = Trim(t.substr(1, close - 1));
      return info;
    }
  }
  const std::size_t eq = t.find('=');
  if (eq == npos) return info;  // a name without "=" is no key
  info.kind = LineInfo::Key;
  info.name = Trim(t.substr(0, eq));
  info.value = Trim(t.substr(eq + 1));
  return info;
}

std::string ValueOf(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return Utf16Prefix(value, IniDocument::kMaxValueUnits);
}

// Splits UTF-8 text at CRLF, LF and lone CR into (text, line end) pairs; the last piece has
// an empty line end.
std::vector<std::pair<std::string, std::string>> SplitLines(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    out.emplace_back(std::string(text.substr(start, i - start)), crlf ? "\r\n" : std::string(1, text[i]));
    if (crlf) ++i;
    start = i + 1;
  }
  out.emplace_back(std::string(text.substr(start)), std::string());
  return out;
}

std::string_view Bom(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8Bom: return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LE: return "\xFF\xFE";
    case TextEncoding::Utf16BE: return "\xFE\xFF";
    case TextEncoding::Ansi: break;
  }
  return {};
}

bool IsUtf16(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
}

}  // namespace

IniDocument::IniDocument() = default;

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  for (const TextEncoding e : {TextEncoding::Utf8Bom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
    if (bytes.substr(0, Bom(e).size()) == Bom(e)) {
      doc.encoding_ = e;
      bytes.remove_prefix(Bom(e).size());
      break;
    }
  }

  // Lines are split on code units: in UTF-16 CR and LF are whole units, and in the ANSI
  // code pages in use they never occur inside a double-byte character.
  const std::size_t unit = IsUtf16(doc.encoding_) ? 2 : 1;
  const bool bigEndian = doc.encoding_ == TextEncoding::Utf16BE;
  const auto unitAt = [&](std::size_t i) -> unsigned {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    if (unit == 1) return b(i);
    return bigEndian ? (b(i) << 8u) | b(i + 1) : b(i) | (b(i + 1) << 8u);
  };
  const std::size_t whole = bytes.size() / unit * unit;
  bool sawEol = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < whole;) {
    const unsigned c = unitAt(i);
    if (c != '\r' && c != '\n') {
      i += unit;
      continue;
    }
    std::string eol(1, static_cast<char>(c));
    if (c == '\r' && i + unit < whole && unitAt(i + unit) == '\n') eol = "\r\n";
    const std::string_view raw = bytes.substr(start, i - start);
    doc.lines_.push_back(Line{doc.Decode(raw), std::string(raw), true, eol});
    if (!sawEol) {
      doc.eol_ = eol;
      sawEol = true;
    }
    i += eol.size() * unit;
    start = i;
  }
  // The last line without a line end; with UTF-16 it also keeps a stray odd byte.
  if (start < bytes.size()) {
    const std::string_view raw = bytes.substr(start);
    doc.lines_.push_back(Line{doc.Decode(raw), std::string(raw), true, ""});
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out(Bom(encoding_));
  for (const Line& line : lines_) {
    out += line.hasRaw ? line.raw : Encode(line.text);
    out += Encode(line.eol);
  }
  return out;
}

void IniDocument::SetEncoding(TextEncoding encoding) {
  if (encoding == encoding_) return;
  encoding_ = encoding;
  for (Line& line : lines_) {
    line.hasRaw = false;
    line.raw.clear();
  }
}

std::string IniDocument::Decode(std::string_view raw) const {
  switch (encoding_) {
    case TextEncoding::Ansi:
      return AnsiToUtf8(raw);
    case TextEncoding::Utf8Bom:
      // Through UTF-16 so that malformed bytes become U+FFFD and the text is valid UTF-8.
      return Utf16ToUtf8(Utf8ToUtf16(raw));
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
      std::u16string units;
      for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        const auto hi = static_cast<unsigned char>(raw[encoding_ == TextEncoding::Utf16BE ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(raw[encoding_ == TextEncoding::Utf16BE ? i + 1 : i]);
        units += static_cast<char16_t>((hi << 8) | lo);
      }
      return Utf16ToUtf8(units);
    }
  }
  return std::string(raw);
}

std::string IniDocument::Encode(std::string_view utf8) const {
  switch (encoding_) {
    case TextEncoding::Ansi:
      return Utf8ToAnsi(utf8);
    case TextEncoding::Utf8Bom:
      return std::string(utf8);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
      std::string out;
      for (const char16_t u : Utf8ToUtf16(utf8)) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out += encoding_ == TextEncoding::Utf16BE ? hi : lo;
        out += encoding_ == TextEncoding::Utf16BE ? lo : hi;
      }
      return out;
    }
  }
  return std::string(utf8);
}

std::optional<IniDocument::Range> IniDocument::FindSection(std::string_view section) const {
  section = Trim(section);
  std::optional<Range> found;
  if (section.empty()) found = Range{npos, 0, lines_.size()};
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const LineInfo info = Classify(lines_[i].text);
    if (info.kind != LineInfo::Section) continue;
    if (found) {
      found->end = i;
      return found;
    }
    // A head with an empty name is never reached: the nameless section comes first.
    if (!section.empty() && EqualsNoCase(info.name, section)) found = Range{i, i + 1, lines_.size()};
  }
  return found;
}

std::optional<std::size_t> IniDocument::FindKey(const Range& range, std::string_view key) const {
  key = Trim(key);
  for (std::size_t i = range.begin; i < range.end; ++i) {
    const LineInfo info = Classify(lines_[i].text);
    if (info.kind == LineInfo::Key && EqualsNoCase(info.name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Read(std::string_view section, std::string_view key) const {
  const std::optional<Range> range = FindSection(section);
  if (!range) return std::nullopt;
  const std::optional<std::size_t> line = FindKey(*range, key);
  if (!line) return std::nullopt;
  return ValueOf(Classify(lines_[*line].text).value);
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) const {
  std::optional<std::string> value = Read(section, key);
  return value ? std::move(*value) : std::string(def);
}

bool IniDocument::SectionExists(std::string_view section) const {
  return !Trim(section).empty() && FindSection(section).has_value();
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    const LineInfo info = Classify(line.text);
    if (info.kind != LineInfo::Section || info.name.empty()) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || EqualsNoCase(n, info.name);
    if (!seen) names.emplace_back(info.name);
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> names;
  const std::optional<Range> range = FindSection(section);
  if (!range) return names;
  for (std::size_t i = range->begin; i < range->end; ++i) {
    const LineInfo info = Classify(lines_[i].text);
    if (info.kind != LineInfo::Key) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || EqualsNoCase(n, info.name);
    if (!seen) names.emplace_back(info.name);
  }
  return names;
}

void IniDocument::Splice(std::size_t pos, std::size_t count, std::string_view text,
                         const std::string& lastEol) {
  // A line added after a last line that had no line end needs one first.
  if (count == 0 && pos == lines_.size() && pos > 0 && lines_.back().eol.empty()) {
    Line& last = lines_.back();
    last.eol = eol_;
    // A stray odd byte that ended a UTF-16 file would shift every line after it: the
    // line is written afresh from its text instead.
    if (IsUtf16(encoding_) && last.raw.size() % 2 != 0) {
      last.hasRaw = false;
      last.raw.clear();
    }
  }
  std::vector<Line> added;
  for (auto& [t, e] : SplitLines(text)) added.push_back(Line{std::move(t), {}, false, std::move(e)});
  added.back().eol = lastEol;
  const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(pos);
  lines_.insert(lines_.erase(at, at + static_cast<std::ptrdiff_t>(count)),
                std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

void IniDocument::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  const std::optional<Range> range = FindSection(section);
  if (!range) {
    std::string text = "[" + std::string(section) + "]" + eol_;
    text += std::string(key) + "=" + std::string(value);
    Splice(lines_.size(), 0, text, eol_);
    return;
  }
  if (const std::optional<std::size_t> line = FindKey(*range, key)) {
    // Keep "  Key = " as it was spelled and replace what follows.
    const std::string& text = lines_[*line].text;
    std::size_t keep = text.find('=') + 1;
    while (keep < text.size() && (text[keep] == ' ' || text[keep] == '\t')) ++keep;
    const std::string eol = lines_[*line].eol;
    Splice(*line, 1, text.substr(0, keep) + std::string(value), eol);
    return;
  }
  std::size_t pos = range->begin;
  for (std::size_t i = range->begin; i < range->end; ++i)
    if (Classify(lines_[i].text).kind != LineInfo::Blank) pos = i + 1;
  Splice(pos, 0, std::string(key) + "=" + std::string(value), eol_);
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const std::optional<Range> range = FindSection(section);
  if (!range) return false;
  bool removed = false;
  for (std::size_t i = range->end; i-- > range->begin;) {
    const LineInfo info = Classify(lines_[i].text);
    if (info.kind == LineInfo::Key && EqualsNoCase(info.name, Trim(key))) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  }
  return removed;
}

}  // namespace lf
