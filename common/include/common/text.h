// Text conversions. Inside the portable code every text is UTF-8 in a std::string;
// UTF-16 appears only at the Windows boundary and where a rule counts UTF-16 units.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// UTF-8 <-> UTF-16. Invalid input never throws: bad UTF-8 bytes become U+FFFD and
// unpaired surrogates become U+FFFD, so a damaged file still reads.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Number of UTF-16 code units of a UTF-8 text.
std::size_t Utf16Length(std::string_view utf8);
// The longest prefix of a UTF-8 text that has at most `units` UTF-16 code units
// (a character outside the BMP is never split).
std::string Utf16Prefix(std::string_view utf8, std::size_t units);

// The Windows ANSI code page. On Windows it is the system's (CP_ACP); natively it is a
// setting, default 936 (GBK), because our users run Chinese Windows.
int AnsiCodePage();
void SetAnsiCodePage(int codePage);  // native only; ignored on Windows
std::string AnsiToUtf8(std::string_view ansi);
// Characters the code page cannot hold become "?", as Windows does.
std::string Utf8ToAnsi(std::string_view utf8);

// The text of a file's bytes: UTF-16 (little- or big-endian) or UTF-8 after a byte-order
// mark, otherwise the ANSI code page.
std::string DecodeTextFile(std::string_view bytes);
// Splits a text into lines at CR LF, LF or a lone CR, as a string list loads a text:
// a line end at the very end adds no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

// ASCII-only case folding, as Windows compares section and key names for ASCII text.
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

#ifdef _WIN32
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
#endif

}  // namespace lf
