#include "engine/base64.h"

#include <cstddef>

#include "common/text.h"

namespace lf {

std::string Base64Encode(std::string_view utf8Text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::u16string units = Utf8ToUtf16(utf8Text);
  const std::size_t n = units.size();
  const auto byteAt = [&](std::size_t i) -> unsigned { return units[i] & 0xFFu; };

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

}  // namespace lf
