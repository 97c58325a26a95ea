// File versions as the control file writes them (2.1.4.0, 2,1,4,0, 2.1 ...) and as a
// version resource stores them: four 16-bit numbers in two signed 32-bit words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lf {

// versionms holds the first number in its upper 16 bits and the second in its lower
// 16 bits; versionls likewise the third and fourth. -1 in either word means no version.
struct tfvi {
  std::int32_t versionms = -1;
  std::int32_t versionls = -1;

  friend bool operator==(const tfvi&, const tfvi&) = default;
};

// Builds a version from its two words as a version resource gives them.
tfvi MakeVersion(std::uint32_t ms, std::uint32_t ls);
// Builds a version from its four numbers (each taken modulo 65536).
tfvi MakeVersion(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

// True unless either word is -1.
[[nodiscard]] bool HasVersion(const tfvi& v);

// Reads a version from the text of a control file. The separator is "," when the text
// holds a comma, else "."; each number counts modulo 65536, and a number that is not
// all digits counts for its leading digits. A text that cannot be read gives no version.
[[nodiscard]] tfvi StrToVersion(std::string_view text);

// The four 16-bit numbers as unsigned decimals joined by "."; no version (-1, -1)
// reads 65535.65535.65535.65535.
[[nodiscard]] std::string VersionToStr(const tfvi& v);

// Whether n is newer than l: the words are compared as signed 32-bit numbers, versionms
// first. So no version ranks below most versions, and a first or third number of 32768
// or more ranks below 0.
[[nodiscard]] bool IsVersionNewer(const tfvi& n, const tfvi& l);

}  // namespace lf
