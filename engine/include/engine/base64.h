// Base64 as the HTTP transfer uses it for its Basic authorization header.
#pragma once

#include <string>
#include <string_view>

namespace lf {

// Standard Base64 (RFC 4648 alphabet, "=" fill, no line breaks) of one byte per UTF-16
// code unit of the text: the unit's low 8 bits. Characters above U+00FF lose their
// high byte, so U+4E2D encodes as the single byte 0x2D ("LQ==").
std::string Base64Encode(std::string_view utf8Text);

}  // namespace lf
