// Reading and applying patch files (the format is described in engine/patch_file.h).
#include "engine/patch_file.h"

#include <algorithm>
#include <cstring>

#include "patch_encoding.h"

namespace lf {

namespace {

using namespace patch_encoding;

// One pass over the operations after the header. `copy` gets (old offset, length) and
// `literal` the literal's bytes; either may stop the walk by answering false. Every
// number is checked against what the header and the bytes allow before it is used, so a
// damaged or hostile patch can neither read outside the old file or the patch nor make
// more than the new size. An empty text when the walk is complete and well-formed.
template <typename Copy, typename Literal>
std::string WalkOperations(std::string_view bytes, const PatchHeader& header, Copy copy, Literal literal,
                           bool& stopped) {
  stopped = false;
  std::size_t at = kHeaderSize;
  std::uint64_t made = 0;       // bytes of the new file produced so far
  std::uint64_t oldCursor = 0;  // where the last copy ended in the old file
  for (;;) {
    if (at >= bytes.size()) return "the patch ends before its end mark";
    const auto op = static_cast<unsigned char>(bytes[at++]);
    if (op == kEnd) break;
    if (op == kCopy) {
      const auto step = GetNumber(bytes, at);
      const auto length = step ? GetNumber(bytes, at) : std::nullopt;
      if (!length) return "the patch ends inside an operation";
      // The step is zigzag-coded: even numbers go forward, odd ones back.
      const bool back = (*step & 1) != 0;
      const std::uint64_t distance = back ? (*step >> 1) + 1 : *step >> 1;
      if (back ? distance > oldCursor : distance > header.oldSize - oldCursor)
        return "a copy starts outside the old file";
      const std::uint64_t offset = back ? oldCursor - distance : oldCursor + distance;
      if (*length == 0) return "a copy of no bytes";
      if (*length > header.oldSize - offset) return "a copy reaches past the old file's end";
      if (*length > header.newSize - made) return "the operations make more than the new size";
      made += *length;
      oldCursor = offset + *length;
      if (!copy(offset, *length)) {
        stopped = true;
        return {};
      }
    } else if (op == kLiteral) {
      const auto length = GetNumber(bytes, at);
      if (!length) return "the patch ends inside an operation";
      if (*length == 0) return "a literal of no bytes";
      if (*length > bytes.size() - at) return "a literal reaches past the patch's end";
      if (*length > header.newSize - made) return "the operations make more than the new size";
      made += *length;
      const std::string_view data = bytes.substr(at, static_cast<std::size_t>(*length));
      at += static_cast<std::size_t>(*length);
      if (!literal(data)) {
        stopped = true;
        return {};
      }
    } else {
      return "an unknown operation " + std::to_string(op);
    }
  }
  if (made != header.newSize) return "the operations make less than the new size";
  if (at != bytes.size()) return "bytes follow the end mark";
  return {};
}

}  // namespace

std::optional<PatchFile> PatchFile::Parse(std::string_view bytes, std::string& why) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) {
    why = "not a patch file";
    return std::nullopt;
  }
  const auto version = GetLittleEndian(bytes, 8, 2);
  if (version != kFormatVersion || GetLittleEndian(bytes, 10, 2) != 0) {
    why = "patch format " + std::to_string(version) + " is not supported";
    return std::nullopt;
  }
  PatchHeader header;
  header.oldSize = GetLittleEndian(bytes, 12, 8);
  std::memcpy(header.oldDigest.data(), bytes.data() + 20, 32);
  header.newSize = GetLittleEndian(bytes, 52, 8);
  std::memcpy(header.newDigest.data(), bytes.data() + 60, 32);

  bool stopped = false;
  why = WalkOperations(
      bytes, header, [](std::uint64_t, std::uint64_t) { return true; }, [](std::string_view) { return true; },
      stopped);
  if (!why.empty()) return std::nullopt;
  return PatchFile(bytes, header);
}

bool PatchFile::Apply(std::string_view old, const std::function<bool(std::string_view)>& sink) const {
  if (old.size() != header_.oldSize) return false;
  bool stopped = false;
  const std::string why = WalkOperations(
      bytes_, header_,
      [&](std::uint64_t offset, std::uint64_t length) {
        return sink(old.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
      },
      sink, stopped);
  return why.empty() && !stopped;
}

std::optional<std::string> ApplyPatch(std::string_view patch, std::string_view oldBytes, std::string& why) {
  const auto file = PatchFile::Parse(patch, why);
  if (!file) return std::nullopt;
  const PatchHeader& header = file->Header();
  if (oldBytes.size() != header.oldSize || Sha256Of(oldBytes) != header.oldDigest) {
    why = "the old file is not the one the patch was made for";
    return std::nullopt;
  }
  // Repeated copies could claim far more than both inputs hold: the string grows as the
  // pieces come, and only the common case is reserved up front.
  std::string result;
  result.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(header.newSize, oldBytes.size() + patch.size())));
  (void)file->Apply(oldBytes, [&](std::string_view piece) {
    result.append(piece);
    return true;
  });
  if (Sha256Of(result) != header.newDigest) {
    why = "the patched file does not have the new file's digest";
    return std::nullopt;
  }
  return result;
}

}  // namespace lf
