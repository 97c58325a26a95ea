// Writing SZDD (LZ-compressed) files, the format the system's LZ library expands.
// Used at build time to compress programs, and by tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lf {

// The whole SZDD file for `data`: the 14-byte header ("SZDD\x88\xF0\x27\x33", method
// 'A', the kept last letter of the name, the expanded length as 32 bits little-endian)
// followed by the LZSS stream. `keptLetter` may be '\0' when the name keeps none.
// Data of 4 GiB or more cannot be described by the header.
std::string SzddCompress(std::string_view data, char keptLetter);

// The conventional compressed name of a file, applied to its last path component:
// an extension of three or more characters has its last character replaced by "_"
// (a.exe -> a.ex_); a shorter extension gets "_" appended (a.c -> a.c_); a name
// without extension gets "._" (readme -> readme._).
std::string SzddCompressedName(const std::string& name);
// The letter that SzddCompressedName replaced, to be stored in the header: the last
// character of an extension of three or more characters, otherwise '\0' (nothing was
// replaced, and the expanded name simply drops the "_").
char SzddKeptLetter(const std::string& name);

// ---- Reading, shared by the platform backends ------------------------------------

constexpr std::size_t kSzddHeaderSize = 14;
struct SzddHeader {
  char method = 'A';        // 'A' is the only method there is
  char keptLetter = '\0';   // '\0' when the name kept none
  std::uint32_t length = 0;  // expanded length
};
// The header at the start of a file, when the file starts with the SZDD signature
// and is long enough to hold the whole header; nothing for any other (plain) file.
std::optional<SzddHeader> ParseSzddHeader(std::string_view firstBytes);

// The name the LZ library gives the expanded file of a compressed `path`. The kept
// letter takes the case of the last ASCII letter of the path. In the last path
// component (after "\", "/" or ":"), whose extension starts at its first dot: a
// trailing lone dot is dropped; otherwise a final "_" becomes the kept letter, or
// is dropped when none was kept. A name without a dot is left as it is.
std::string SzddExpandedName(const std::string& path, char keptLetter);

}  // namespace lf
