/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page, and also provides ASCII-only case
 * helpers and line splitting. The UTF-8 decoder is hand-written: a malformed sequence becomes
 * U+FFFD and consumes one byte. Because of this, the UTF-16 lengths and prefixes computed here
 * agree with what Utf8ToUtf16 produces. On Windows, ANSI conversion uses the system API. Elsewhere
 * it uses iconv, with the code page held in a process-wide atomic that SetAnsiCodePage sets and
 * every conversion reads. DecodeTextFile picks a decoder from the byte-order mark and falls back
 * to ANSI.
 */
#include "common/text.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <vector>
#endif

namespace lf {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input yields U+FFFD and
// consumes one byte, so decoding always makes progress.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  // Casts to unsigned char, so bytes of 0x80 and above are tested against the masks as positive
  // values.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // A sequence cut short at the end yields U+FFFD for its first byte. The remaining bytes are
  // continuation bytes, so each later becomes U+FFFD on its own.
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  // Stopping at the first non-continuation byte keeps the next character intact: "\xE6\xB0x"
  // decodes to U+FFFD, U+FFFD, 'x'.
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  // The `min` check rejects overlong forms: "\xC0\xAF" builds 0x2F, which is below 0x80, so it is
  // replaced. Surrogates and values above U+10FFFF are also rejected.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// Callers pass at most U+10FFFF, the largest value a surrogate pair yields, so four bytes always
// suffice.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

#ifndef _WIN32
// Holds 936 until SetAnsiCodePage stores another value.
std::atomic<int> g_codePage{936};

std::string IconvName(int codePage) {
  switch (codePage) {
    case 936: return "GBK";
    case 65001: return "UTF-8";
    case 1252: return "CP1252";
    case 950: return "BIG5";
    case 932: return "CP932";
    case 949: return "CP949";
    case 20127: return "ASCII";
    // Whether iconv accepts a "CP<n>" name depends on the iconv in use. An unknown name makes
    // Convert return its input unchanged.
    default: return "CP" + std::to_string(codePage);
  }
}

// Converts with iconv; an unconvertible sequence becomes `bad` and one input byte (or
// character) is skipped, as Windows substitutes rather than fails. Windows converts from
// UTF-16, so a character outside the BMP that the code page lacks becomes `bad` twice.
std::string Convert(std::string_view in, const std::string& from, const std::string& to,
                    std::string_view bad, bool utf8Input) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  std::vector<char> buf(4096);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
    if (r == static_cast<std::size_t>(-1)) {
      // E2BIG only means the buffer is full. Its contents were already appended, so the loop
      // resumes with the buffer empty.
      if (errno == E2BIG) continue;
      out += bad;  // EILSEQ or EINVAL (truncated sequence at the end)
      std::size_t step = 1;
      // A truncated sequence at the end gets a single `bad` and drops the rest of the input.
      if (errno == EINVAL) {
        step = srcLeft;
      } else if (utf8Input) {
        const std::string_view rest(src, srcLeft);
        std::size_t k = 0;
        if (DecodeUtf8(rest, k) >= 0x10000) out += bad;
        step = k;
      }
      src += step;
      srcLeft -= step;
    }
  }
  iconv_close(cd);
  return out;
}
#endif

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, i);
    // Example: for U+1F600, 0x1F600 - 0x10000 = 0xF600, which splits into 0xD800+0x3D = 0xD83D and
    // 0xDC00+0x200 = 0xDE00.
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // Only a high surrogate followed by a low one forms a pair. Any other surrogate becomes one
    // U+FFFD per unit.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  // Counts exactly as Utf8ToUtf16 would emit units, so "\x80\xFF" counts as 2.
  for (std::size_t i = 0; i < utf8.size();) units += DecodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
  return units;
}

std::string Utf16Prefix(std::string_view utf8, std::size_t units) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t next = i;
    const std::size_t width = DecodeUtf8(utf8, next) >= 0x10000 ? 2 : 1;
    // Stops before a character that would exceed the budget, so a pair is never split: "a" + emoji
    // + "b" with 2 units gives "a".
    if (used + width > units) break;
    used += width;
    i = next;
  }
  return std::string(utf8.substr(0, i));
}

std::string DecodeTextFile(std::string_view bytes) {
  const auto utf16 = [&](bool bigEndian) {
    std::u16string units;
    // Starts at 2 to skip the byte-order mark. A trailing odd byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto a = static_cast<unsigned char>(bytes[i]);
      const auto b = static_cast<unsigned char>(bytes[i + 1]);
      units += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return Utf16ToUtf8(units);
  };
  if (bytes.substr(0, 2) == "\xFF\xFE") return utf16(false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return utf16(true);
  // After a UTF-8 byte-order mark, the bytes are returned as they are, without validation.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  return AnsiToUtf8(bytes);
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one break, while a lone CR or LF ends a line by itself. A final break adds
    // no empty line, but consecutive breaks yield empty lines.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Only ASCII letters fold, and every other byte must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

#ifdef _WIN32

std::wstring Widen(std::string_view utf8) {
  const std::u16string u = Utf8ToUtf16(utf8);
  // Each char16_t is copied into a wchar_t, which is 16 bits on Windows.
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(std::wstring_view utf16) {
  return Utf16ToUtf8(std::u16string(utf16.begin(), utf16.end()));
}

int AnsiCodePage() { return static_cast<int>(GetACP()); }
// Does nothing here, because conversion always uses the system code page.
void SetAnsiCodePage(int) {}

std::string AnsiToUtf8(std::string_view ansi) {
  if (ansi.empty()) return {};
  // The first call, with no buffer, returns the needed length, and the second call fills a buffer
  // of that size.
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), w.data(), n);
  return Narrow(w);
}

std::string Utf8ToAnsi(std::string_view utf8) {
  if (utf8.empty()) return {};
  const std::wstring w = Widen(utf8);
  const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

#else

int AnsiCodePage() { return g_codePage.load(); }
void SetAnsiCodePage(int codePage) { g_codePage.store(codePage); }

std::string AnsiToUtf8(std::string_view ansi) {
  // Decoding substitutes U+FFFD in UTF-8 for unconvertible input, while encoding substitutes "?".
  return Convert(ansi, IconvName(AnsiCodePage()), "UTF-8", "\xEF\xBF\xBD", false);
}

std::string Utf8ToAnsi(std::string_view utf8) {
  return Convert(utf8, "UTF-8", IconvName(AnsiCodePage()), "?", true);
}

#endif

}  // namespace lf
