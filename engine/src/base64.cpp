/*
 * Converts between bytes and standard Base64 text that uses "+", "/" and "=" padding. Encoding
 * turns whole 3-byte groups into 4 characters and pads a 1- or 2-byte tail. Decoding collects
 * 6-bit values four at a time into 3 bytes and skips blanks and line breaks. It refuses stray
 * characters and misplaced padding. Base64Encode first turns UTF-8 text into UTF-16 units and
 * keeps one byte per unit.
 */
#include "engine/base64.h"

#include <cstddef>

#include "common/text.h"

namespace lf {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the 6-bit index of a character in kAlphabet. Any other character gives -1, including "-"
// and "_".
int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view utf8Text) {
  std::string bytes;
  // Only the low byte of each unit is kept, so U+00E9 becomes the single byte 0xE9.
  for (const char16_t unit : Utf8ToUtf16(utf8Text)) bytes += static_cast<char>(unit & 0xFFu);
  return Base64EncodeBytes(bytes);
}

std::string Base64EncodeBytes(std::string_view bytes) {
  const std::size_t n = bytes.size();
  const auto byteAt = [&](std::size_t i) -> unsigned { return static_cast<unsigned char>(bytes[i]); };
  std::string out;
  out.reserve(4 * ((n + 2) / 3));
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const unsigned b0 = byteAt(i), b1 = byteAt(i + 1), b2 = byteAt(i + 2);
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[((b0 << 4) | (b1 >> 4)) & 63u];
    out += kAlphabet[((b1 << 2) | (b2 >> 6)) & 63u];
    out += kAlphabet[b2 & 63u];
  }
  // Tail example: the single byte 0x41 gives 0x41>>2 = 16 and (0x41<<4)&63 = 16, so the output is
  // "QQ==".
  if (n - i == 1) {
    const unsigned b0 = byteAt(i);
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[(b0 << 4) & 63u];
    out += "==";
  } else if (n - i == 2) {
    const unsigned b0 = byteAt(i), b1 = byteAt(i + 1);
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[((b0 << 4) | (b1 >> 4)) & 63u];
    out += kAlphabet[(b1 << 2) & 63u];
    out += '=';
  }
  return out;
}

std::optional<std::string> Base64DecodeBytes(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int count = 0;  // sextets gathered since the last whole quartet
  int fill = 0;   // "=" seen
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Padding needs at least two data characters in the current quartet and may not take the
      // quartet past four. Any data character after padding fails the next check.
      if (count < 2 || ++fill + count > 4) return std::nullopt;
      continue;
    }
    const int v = Value(c);
    if (v < 0 || fill > 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // A single leftover sextet cannot hold a byte. Twelve bits give one byte (bits>>4) and eighteen
  // give two, so "QQ" and "QQ==" both decode to 0x41.
  if (count == 1) return std::nullopt;
  if (fill > 0 && count + fill != 4) return std::nullopt;
  if (count == 2) out += static_cast<char>((bits >> 4) & 0xFF);
  if (count == 3) {
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

}  // namespace lf
