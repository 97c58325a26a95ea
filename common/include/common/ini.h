// INI documents held in memory: parsed from the bytes of a file, read with the rules of the
// Windows INI reader, edited in place and written back to bytes. Lines that are not edited
// come back byte for byte, so comments, unknown sections and odd spellings survive a save.
// The module does no file I/O; callers read and write the files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

enum class TextEncoding { Ansi, Utf8Bom, Utf16LE, Utf16BE };

class IniDocument {
 public:
  // Longest value Read returns, in UTF-16 code units; longer values are cut.
  static constexpr std::size_t kMaxValueUnits = 2047;

  // An empty document: ANSI code page, CRLF line ends.
  IniDocument();

  // The encoding comes from the byte-order mark (FF FE, FE FF, EF BB BF); without one the
  // bytes are text in the ANSI code page. CRLF, LF and lone CR all end a line.
  static IniDocument Parse(std::string_view bytes);
  // The document as bytes in its encoding, with its byte-order mark and its line ends.
  std::string Serialize() const;

  TextEncoding Encoding() const { return encoding_; }
  // Changes the encoding Serialize writes; every line is then encoded afresh.
  void SetEncoding(TextEncoding encoding);

  // The line end given to lines this document adds: the first line end of the parsed
  // bytes, or CRLF.
  const std::string& LineEnd() const { return eol_; }

  // Reading. Section and key names compare ignoring ASCII case and blanks around them. The
  // first section of a name is the only one searched and the first key of a name in it
  // wins. The value is the text after the first "=", blanks removed at both ends, then one
  // enclosing pair of the same quote character (' or ") removed, then cut to
  // kMaxValueUnits. Lines that are neither "[section]" nor "key=value" are ignored, and so
  // are ";" comment lines. Key lines before the first section head belong to a nameless
  // section that an empty section name reaches.
  // nullopt when the section or the key is absent.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  // The value, or `def` unchanged when the section or the key is absent.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // Whether a "[section]" head of that name exists.
  bool SectionExists(std::string_view section) const;
  // Names of the sections, each once, spelled as at its first head, in file order.
  std::vector<std::string> Sections() const;
  // Names of the keys that Read finds in a section, each once, spelled as at its first
  // line, in file order. Empty when the section is absent.
  std::vector<std::string> Keys(std::string_view section) const;

  // Editing. The value is written exactly as given. An existing key keeps its line up to
  // the blanks after its "=" and gets the new value; a new key is added as "key=value"
  // after the last non-blank line of the section; a new section is added at the end of the
  // document with "[section]" and the key. A value holding line breaks becomes several
  // lines, as a re-read of the written file would see it. Every other line stays as it was.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of that key in the section Read searches. False when none was there.
  bool DeleteKey(std::string_view section, std::string_view key);

 private:
  struct Line {
    std::string text;  // UTF-8, without the line end
    std::string raw;   // the parsed bytes of the text, while hasRaw
    bool hasRaw = false;
    std::string eol;   // "\r\n", "\n", "\r", or "" on a last line without one
  };
  // Lines [begin, end) of a section; head is the index of its "[...]" line, or npos for
  // the nameless section before the first head.
  struct Range {
    std::size_t head;
    std::size_t begin;
    std::size_t end;
  };

  std::optional<Range> FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKey(const Range& range, std::string_view key) const;
  // Replaces lines [pos, pos + count) with the lines of `text`; the last of them ends with
  // `lastEol`, the others with the breaks found in `text`.
  void Splice(std::size_t pos, std::size_t count, std::string_view text, const std::string& lastEol);
  std::string Decode(std::string_view raw) const;
  std::string Encode(std::string_view utf8) const;

  TextEncoding encoding_ = TextEncoding::Ansi;
  std::string eol_ = "\r\n";
  std::vector<Line> lines_;
};

}  // namespace lf
