// Patch files: the difference between an old and a new file, applied by the patch tool.
//
// A patch starts with a fixed header: the magic "LFPATCH\x1A", the format version (16
// bits) and 16 reserved bits (zero), then the old file's size (64 bits) and SHA-256, then
// the new file's size and SHA-256; numbers are little-endian. Operations follow, each a
// code byte and unsigned LEB128 numbers:
//   0x01 copy     offset step (zigzag: signed distance from where the last copy ended in
//                 the old file), length; copies that many bytes of the old file
//   0x02 literal  length, then that many bytes taken as they are
//   0x00 end      the last byte of the patch
// The operations produce exactly the new file's size; every length is at least 1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/sha256.h"

namespace lf {

struct PatchHeader {
  std::uint64_t oldSize = 0;
  Sha256Digest oldDigest{};
  std::uint64_t newSize = 0;
  Sha256Digest newDigest{};
};

// A patch whose whole structure has been checked: every operation lies inside the
// patch's bytes and the old file's size, and they produce exactly the new size.
class PatchFile {
 public:
  // Nothing, and the reason in `why`, when the bytes are not a well-formed patch.
  static std::optional<PatchFile> Parse(std::string_view bytes, std::string& why);

  const PatchHeader& Header() const { return header_; }

  // Produces the new file from `old` (which must have the header's old size; false
  // otherwise) in pieces handed to `sink` in order; stops with false when the sink
  // answers false. The pieces point into `old` and the patch's bytes.
  bool Apply(std::string_view old, const std::function<bool(std::string_view)>& sink) const;

 private:
  PatchFile(std::string_view bytes, const PatchHeader& header) : bytes_(bytes), header_(header) {}

  std::string_view bytes_;  // the whole patch, borrowed from the caller
  PatchHeader header_;
};

// A patch that turns `oldBytes` into `newBytes`: copies of every stretch of the new file
// found in the old one (at least a few bytes long), the rest as literal bytes.
std::string MakePatch(std::string_view oldBytes, std::string_view newBytes);

// The new file's bytes, checked against both digests; nothing (and the reason) when the
// patch is malformed or `oldBytes` is not the file it was made for.
std::optional<std::string> ApplyPatch(std::string_view patch, std::string_view oldBytes, std::string& why);

}  // namespace lf
