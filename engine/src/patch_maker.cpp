// Making patch files: a greedy search for stretches of the new file that the old file
// holds, helped by an index of the old file's short sequences.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/patch_file.h"
#include "patch_encoding.h"

namespace lf {

namespace {

using namespace patch_encoding;

// Sequences this long are indexed; a copy must be at least kMinCopy bytes to be worth
// an operation (a copy and the literal header after it cost about that much).
constexpr std::size_t kSeed = 8;
constexpr std::size_t kMinCopy = 12;
constexpr std::size_t kSlots = 4;  // old positions remembered per hash value

std::uint64_t SeedAt(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data() + at, kSeed);
  return value;
}

// Old-file positions by the hash of the kSeed bytes starting there; a few per hash, the
// earliest kept, so long runs of one byte do not push everything else out.
class SeedIndex {
 public:
  explicit SeedIndex(std::string_view old) {
    if (old.size() < kSeed) return;
    // About one bucket per four positions, at most 2^20 buckets (16 MiB).
    std::size_t buckets = 1;
    while (buckets < old.size() / 4 && buckets < (std::size_t{1} << 20)) buckets <<= 1;
    shift_ = 64;
    for (std::size_t b = buckets; b > 1; b >>= 1) --shift_;
    slots_.assign(buckets * kSlots, kEmpty);
    for (std::size_t at = 0; at + kSeed <= old.size(); ++at) {
      std::uint32_t* bucket = &slots_[Bucket(SeedAt(old, at)) * kSlots];
      for (std::size_t s = 0; s < kSlots; ++s) {
        if (bucket[s] == kEmpty) {
          bucket[s] = static_cast<std::uint32_t>(at);
          break;
        }
      }
    }
  }

  // Calls `visit` with every remembered position whose hash matches the seed.
  template <typename Visit>
  void Candidates(std::uint64_t seed, Visit visit) const {
    if (slots_.empty()) return;
    const std::uint32_t* bucket = &slots_[Bucket(seed) * kSlots];
    for (std::size_t s = 0; s < kSlots && bucket[s] != kEmpty; ++s) visit(std::size_t{bucket[s]});
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::size_t Bucket(std::uint64_t seed) const {
    return shift_ >= 64 ? 0 : static_cast<std::size_t>((seed * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::vector<std::uint32_t> slots_;
  int shift_ = 64;
};

std::size_t CommonLength(std::string_view a, std::size_t at, std::string_view b, std::size_t bt) {
  const std::size_t limit = std::min(a.size() - at, b.size() - bt);
  std::size_t n = 0;
  while (n < limit && a[at + n] == b[bt + n]) ++n;
  return n;
}

class PatchWriter {
 public:
  explicit PatchWriter(std::string& out) : out_(out) {}
  void Literal(std::string_view bytes) {
    if (bytes.empty()) return;
    out_ += static_cast<char>(kLiteral);
    PutNumber(out_, bytes.size());
    out_.append(bytes);
  }
  void Copy(std::size_t offset, std::size_t length) {
    out_ += static_cast<char>(kCopy);
    PutNumber(out_, ZigZag(static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(oldCursor_)));
    PutNumber(out_, length);
    oldCursor_ = offset + length;
  }
  void End() { out_ += static_cast<char>(kEnd); }
  std::size_t OldCursor() const { return oldCursor_; }

 private:
  std::string& out_;
  std::size_t oldCursor_ = 0;
};

}  // namespace

std::string MakePatch(std::string_view oldBytes, std::string_view newBytes) {
  std::string out(kMagic);
  PutLittleEndian(out, kFormatVersion, 2);
  PutLittleEndian(out, 0, 2);
  const Sha256Digest oldDigest = Sha256Of(oldBytes);
  const Sha256Digest newDigest = Sha256Of(newBytes);
  PutLittleEndian(out, oldBytes.size(), 8);
  out.append(reinterpret_cast<const char*>(oldDigest.data()), oldDigest.size());
  PutLittleEndian(out, newBytes.size(), 8);
  out.append(reinterpret_cast<const char*>(newDigest.data()), newDigest.size());

  // Positions are kept in 32 bits: an old file beyond 4 GiB is matched only by following
  // on from the last copy.
  const SeedIndex index(oldBytes.size() < 0xFFFFFFFFu ? oldBytes : std::string_view());
  PatchWriter writer(out);
  std::size_t literalStart = 0;  // the new bytes not yet written
  std::size_t lastNewEnd = 0;    // where the last copy ended in the new file
  std::size_t at = 0;
  while (at < newBytes.size()) {
    std::size_t bestOffset = 0;
    std::size_t bestLength = 0;
    std::size_t bestBack = 0;
    const auto consider = [&](std::size_t offset) {
      if (offset >= oldBytes.size()) return;
      const std::size_t forward = CommonLength(oldBytes, offset, newBytes, at);
      if (forward == 0) return;
      // Grow the match backwards into the bytes that would otherwise be literal.
      std::size_t back = 0;
      while (back < offset && at - back > literalStart && oldBytes[offset - back - 1] == newBytes[at - back - 1]) ++back;
      if (forward + back > bestLength + bestBack) {
        bestOffset = offset;
        bestLength = forward;
        bestBack = back;
      }
    };
    // Where the old file continues after the last copy, skipping as many bytes as the
    // new file did since: a changed stretch of the same length is followed by a match.
    consider(writer.OldCursor() + (at - lastNewEnd));
    if (at + kSeed <= newBytes.size()) index.Candidates(SeedAt(newBytes, at), consider);

    if (bestLength + bestBack >= kMinCopy) {
      writer.Literal(newBytes.substr(literalStart, at - bestBack - literalStart));
      writer.Copy(bestOffset - bestBack, bestLength + bestBack);
      at += bestLength;
      literalStart = lastNewEnd = at;
    } else {
      ++at;
    }
  }
  writer.Literal(newBytes.substr(literalStart));
  writer.End();
  return out;
}

}  // namespace lf
