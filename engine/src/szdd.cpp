#include "engine/szdd.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lf {
namespace {

// The LZSS flavour of SZDD: a 4096-byte ring initialised to spaces, writing starting
// at 4096-16, matches of 3 to 18 bytes addressed by their absolute ring position.
constexpr std::size_t kWindowSize = 4096;
constexpr std::size_t kWindowMask = kWindowSize - 1;
constexpr std::size_t kStartPosition = kWindowSize - 16;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 18;
// Farthest back a match may start: the ring slot of the source must not have been
// overwritten by the time the decoder copies from it.
constexpr std::size_t kMaxDistance = kWindowSize - 1;

constexpr unsigned kHashBits = 15;
constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
// How many earlier positions with the same 3-byte hash are tried per position. More
// gains a little ratio at a linear cost in time.
constexpr int kMaxChain = 96;

struct Match {
  std::size_t length = 0;
  std::size_t source = 0;  // index into the input
};

// Hash chains over the last 4096 positions: `head` holds the newest position per hash,
// `prev` links each position (by its ring slot) to the previous one of the same hash.
class MatchFinder {
 public:
  explicit MatchFinder(std::string_view data) : data_(data), head_(kHashSize, -1) { prev_.fill(-1); }

  // The longest match for `pos` among positions already inserted.
  Match Find(std::size_t pos) const {
    Match best;
    const std::size_t n = data_.size();
    if (pos + kMinMatch > n) return best;
    const std::size_t limit = std::min(kMaxMatch, n - pos);
    const char* cur = data_.data() + pos;
    std::int64_t candidate = head_[Hash(pos)];
    for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain) {
      const auto from = static_cast<std::size_t>(candidate);
      if (pos - from > kMaxDistance) break;
      const char* old = data_.data() + from;
      if (old[best.length] == cur[best.length] || best.length == 0) {
        std::size_t len = 0;
        while (len < limit && old[len] == cur[len]) ++len;
        if (len > best.length) {
          best = {len, from};
          if (len == limit) break;
        }
      }
      candidate = prev_[from & kWindowMask];
    }
    if (best.length < kMinMatch) best = {};
    return best;
  }

  void Insert(std::size_t pos) {
    if (pos + kMinMatch > data_.size()) return;
    const std::size_t h = Hash(pos);
    prev_[pos & kWindowMask] = head_[h];
    head_[h] = static_cast<std::int64_t>(pos);
  }

 private:
  std::size_t Hash(std::size_t pos) const {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data_[i])); };
    const std::uint32_t v = (b(pos) << 16) | (b(pos + 1) << 8) | b(pos + 2);
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  std::string_view data_;
  std::vector<std::int64_t> head_;
  std::array<std::int64_t, kWindowSize> prev_;
};

// Items go out in groups of up to eight behind a flag byte whose bits, lowest first,
// say literal (1) or match (0).
class GroupWriter {
 public:
  explicit GroupWriter(std::string& out) : out_(out) {}

  void Literal(char c) {
    Begin();
    out_[flags_] = static_cast<char>(static_cast<unsigned char>(out_[flags_]) | (1u << bit_));
    out_ += c;
    ++bit_;
  }

  void Reference(std::size_t source, std::size_t length) {
    Begin();
    const std::size_t ring = (source + kStartPosition) & kWindowMask;
    out_ += static_cast<char>(ring & 0xFFu);
    out_ += static_cast<char>(((ring >> 4) & 0xF0u) | (length - kMinMatch));
    ++bit_;
  }

 private:
  void Begin() {
    if (bit_ < 8) return;
    flags_ = out_.size();
    out_ += '\0';
    bit_ = 0;
  }

  std::string& out_;
  std::size_t flags_ = 0;
  unsigned bit_ = 8;
};

}  // namespace

std::string SzddCompress(std::string_view data, char keptLetter) {
  std::string out("SZDD\x88\xF0\x27\x33", 8);
  out += 'A';
  out += keptLetter;
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((length >> shift) & 0xFFu);
  out.reserve(out.size() + data.size() + data.size() / 8 + 1);

  MatchFinder finder(data);
  GroupWriter writer(out);
  std::size_t pos = 0;
  while (pos < data.size()) {
    Match match = finder.Find(pos);
    finder.Insert(pos);
    // One step of lazy matching: when the next position has a longer match, this
    // byte goes out as a literal and the longer match is taken next.
    if (match.length >= kMinMatch && match.length < kMaxMatch) {
      const Match next = finder.Find(pos + 1);
      if (next.length > match.length) match = {};
    }
    if (match.length < kMinMatch) {
      writer.Literal(data[pos]);
      ++pos;
      continue;
    }
    writer.Reference(match.source, match.length);
    for (std::size_t i = 1; i < match.length; ++i) finder.Insert(pos + i);
    pos += match.length;
  }
  return out;
}

namespace {

// Start of the last path component and of its extension (npos when it has no dot).
std::size_t BaseStart(const std::string& name) {
  const std::size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

std::size_t ExtensionDot(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot < BaseStart(name) ? std::string::npos : dot;
}

}  // namespace

std::string SzddCompressedName(const std::string& name) {
  const std::size_t dot = ExtensionDot(name);
  if (dot == std::string::npos) return name + "._";
  if (name.size() - dot - 1 >= 3) return name.substr(0, name.size() - 1) + '_';
  return name + '_';
}

char SzddKeptLetter(const std::string& name) {
  const std::size_t dot = ExtensionDot(name);
  if (dot == std::string::npos || name.size() - dot - 1 < 3) return '\0';
  return name.back();
}

std::optional<SzddHeader> ParseSzddHeader(std::string_view firstBytes) {
  static constexpr std::string_view kSignature("SZDD\x88\xF0\x27\x33", 8);
  if (firstBytes.size() < kSzddHeaderSize || firstBytes.substr(0, 8) != kSignature) return std::nullopt;
  SzddHeader header;
  header.method = firstBytes[8];
  header.keptLetter = firstBytes[9];
  for (int i = 3; i >= 0; --i) {
    header.length = (header.length << 8) | static_cast<unsigned char>(firstBytes[10 + static_cast<std::size_t>(i)]);
  }
  return header;
}

namespace {
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

std::string SzddExpandedName(const std::string& path, char keptLetter) {
  std::string name = path;
  const std::size_t separator = name.find_last_of("\\/:");
  const std::size_t base = separator == std::string::npos ? 0 : separator + 1;
  if (base == name.size()) return name;

  char letter = keptLetter;
  if (IsAsciiLetter(letter)) {
    const auto last = std::find_if(name.rbegin(), name.rend(), IsAsciiLetter);
    const bool lower = last == name.rend() || (*last >= 'a' && *last <= 'z');
    const char folded = static_cast<char>(letter | 0x20);
    letter = lower ? folded : static_cast<char>(folded - ('a' - 'A'));
  }
  const std::size_t dot = name.find('.', base);
  if (dot == std::string::npos) return name;
  if (dot + 1 == name.size()) {
    name.pop_back();
  } else if (name.back() == '_') {
    if (letter == '\0') {
      name.pop_back();
    } else {
      name.back() = letter;
    }
  }
  return name;
}

}  // namespace lf
