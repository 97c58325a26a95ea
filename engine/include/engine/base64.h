// Base64 (RFC 4648 alphabet, "=" fill, no line breaks): for the HTTP transfer's Basic
// authorization header, and for keys and signatures written as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// Base64 of one byte per UTF-16 code unit of the text: the unit's low 8 bits. Characters
// above U+00FF lose their high byte, so U+4E2D encodes as the single byte 0x2D ("LQ==").
std::string Base64Encode(std::string_view utf8Text);

// Base64 of bytes as they are.
std::string Base64EncodeBytes(std::string_view bytes);
// The bytes of a Base64 text; blanks and line breaks around and inside are ignored.
// Nothing for any other character, a misplaced "=" or a length that is not whole.
std::optional<std::string> Base64DecodeBytes(std::string_view text);

}  // namespace lf
