// The patch format and the delta search: round trips, sizes, and patches that must be
// refused however they are damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/patch_file.h"
#include "engine/sha256.h"

namespace lf {
namespace {

// Fills each byte from std::mt19937 seeded with seed; that engine's output is fixed by the
// standard, so a seed gives the same bytes on every platform and a failing case can be rerun.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Something like a program: repeated structures, runs of zeros, text.
std::string ProgramLike(std::size_t size, unsigned seed) {
  // Appends chunks picked at random until size is reached, then trims the last one. A chunk may be
  // empty (for example zero zeros), which only costs a loop turn.
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    switch (random() % 4) {
      case 0: bytes.append(random() % 200, '\0'); break;
      // The random tail gets its own seed drawn from this engine, so the whole output still
      // depends only on seed.
      case 1: bytes += "\x55\x8B\xEC\x83\xEC" + RandomBytes(random() % 40, static_cast<unsigned>(random())); break;
      case 2: bytes += "kernel32.dll GetProcAddress LoadLibraryW "; break;
      default: bytes += RandomBytes(random() % 300, static_cast<unsigned>(random())); break;
    }
  }
  bytes.resize(size);
  return bytes;
}

// Makes a patch, reports its size through patchSize and applies it to the same old bytes. A
// refusal fails the expectation with its reason and returns a marker that cannot equal the
// expected bytes.
std::string RoundTrip(const std::string& oldBytes, const std::string& newBytes, std::size_t& patchSize) {
  const std::string patch = MakePatch(oldBytes, newBytes);
  patchSize = patch.size();
  std::string why;
  const auto made = ApplyPatch(patch, oldBytes, why);
  EXPECT_TRUE(made) << why;
  return made.value_or("<refused>");
}

TEST(PatchFile, RoundTripsAndStaysSmallForSimilarFiles) {
  const std::string base = ProgramLike(200000, 1);
  // Three blocks of base in reverse order, 50000 + 100000 + 50000 bytes, so the size matches base
  // and every byte can be copied from the old file.
  std::string shuffled = base.substr(150000) + base.substr(50000, 100000) + base.substr(0, 50000);
  std::string scattered = base;  // a rebuilt program: a few words changed all over
  // Starting at 1000 and stepping 9973 while at + 4 stays inside 200000 gives 20 four-byte edits,
  // which the 40 * 21 + 200 bound below allows for.
  for (std::size_t at = 1000; at + 4 < scattered.size(); at += 9973) scattered.replace(at, 4, "\x12\x34\x56\x78");

  struct Case {
    const char* label;
    std::string oldBytes;
    std::string newBytes;
    // The header is 12 bytes of mark and version, then two 8-byte sizes and two 32-byte SHA-256
    // digests: 12 + 8 + 32 + 8 + 32 = 92.
    std::size_t maxPatchSize;  // header included (92 bytes)
  };
  const std::vector<Case> cases = {
      {"both empty", "", "", 100},
      {"empty old", "", "brand new file", 120},
      {"empty new", base, "", 100},
      {"identical", base, base, 120},
      {"shorter than a seed", "abc", "abd", 120},
      {"edit at start", "XYZ" + base.substr(3), base, 150},
      {"edit in the middle", base.substr(0, 100000) + "changed" + base.substr(100007), base, 150},
      {"edit at end", base.substr(0, base.size() - 5) + "tail!", base, 150},
      {"bytes inserted", base, base.substr(0, 70000) + RandomBytes(500, 7) + base.substr(70000), 700},
      {"bytes removed", base, base.substr(0, 70000) + base.substr(71000), 150},
      {"blocks shuffled", base, shuffled, 200},
      {"words changed all over", base, scattered, 40 * 21 + 200},
      {"unrelated random data", RandomBytes(50000, 2), RandomBytes(60000, 3), 60000 + 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::size_t patchSize = 0;
    EXPECT_EQ(RoundTrip(c.oldBytes, c.newBytes, patchSize), c.newBytes);
    EXPECT_LE(patchSize, c.maxPatchSize);
  }
}

// A patch header for hand-made operation lists.
std::string Header(const std::string& oldBytes, const std::string& newBytes, std::uint64_t newSize) {
  // The length 12 is needed because the mark holds NUL bytes that would otherwise end the string
  // early.
  std::string h("LFPATCH\x1A\x01\x00\x00\x00", 12);
  const auto number = [&](std::uint64_t v) {
    // Each size is written as 8 bytes, least significant first.
    for (int i = 0; i < 8; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const auto digest = [&](const std::string& bytes) {
    const Sha256Digest d = Sha256Of(bytes);
    h.append(reinterpret_cast<const char*>(d.data()), d.size());
  };
  number(oldBytes.size());
  digest(oldBytes);
  // newSize is passed apart from newBytes so that a case can claim a size the digest does not
  // match.
  number(newSize);
  digest(newBytes);
  return h;
}

TEST(PatchFile, MalformedPatchesAreRefused) {
  const std::string oldBytes = "0123456789abcdefghij";
  const std::string newBytes = "abcdefghij++";
  const std::string header = Header(oldBytes, newBytes, newBytes.size());
  // copy 10 bytes from offset 10 (zigzag 20), literal "++", end: the valid form.
  const std::string good = header + std::string("\x01\x14\x0A\x02\x02++\x00", 8);
  std::string why;
  // The valid form is checked first, so each broken case below differs from a patch known to work
  // by the damage its label names.
  ASSERT_EQ(ApplyPatch(good, oldBytes, why).value_or("<refused: " + why + ">"), newBytes);

  struct Case {
    const char* label;
    std::string patch;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not a patch", "MZ\x90" + std::string(200, '\0')},
      {"header cut short", header.substr(0, 60)},
      {"format version 2", "LFPATCH\x1A\x02" + good.substr(9)},
      {"reserved bits set", good.substr(0, 10) + "\x01" + good.substr(11)},
      {"no end mark", header + std::string("\x01\x14\x0A\x02\x02++", 7)},
      {"bytes after the end mark", good + "x"},
      {"unknown operation", header + std::string("\x07\x00", 2)},
      {"copy of no bytes", header + std::string("\x01\x14\x00\x01\x14\x0A\x02\x02++\x00", 11)},
      {"literal of no bytes", header + std::string("\x02\x00\x01\x14\x0A\x02\x02++\x00", 10)},
      {"copy starting before the old file", header + std::string("\x01\x01\x0A\x02\x02++\x00", 8)},
      {"copy starting past the old file", header + std::string("\x01\x2A\x01\x00", 4)},
      {"copy reaching past the old file", header + std::string("\x01\x14\x0B\x00", 4)},
      {"literal reaching past the patch", header + std::string("\x02\x7F++\x00", 5)},
      {"number longer than 64 bits", header + std::string("\x02\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 11)},
      {"operations make more than the new size", header + std::string("\x01\x14\x0A\x02\x03++!\x00", 9)},
      {"operations make less than the new size", header + std::string("\x01\x14\x0A\x02\x01+\x00", 7)},
      {"huge new size", Header(oldBytes, newBytes, 0xFFFFFFFFFFFFull) + std::string("\x01\x14\x0A\x02\x02++\x00", 8)},
      {"huge copy length", header + std::string("\x01\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F\x00", 12)},
      {"new digest not matched", header + std::string("\x01\x14\x0A\x02\x02+-\x00", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string reason;
    EXPECT_FALSE(ApplyPatch(c.patch, oldBytes, reason));
    // A refusal must always come with a reason.
    EXPECT_FALSE(reason.empty());
  }

  // Every truncation of a real patch is refused.
  const std::string big = MakePatch(ProgramLike(5000, 4), ProgramLike(6000, 5));
  // Every proper prefix, the empty one included, is tried; only the whole patch may parse.
  for (std::size_t size = 0; size < big.size(); ++size)
    EXPECT_FALSE(PatchFile::Parse(std::string_view(big).substr(0, size), why)) << "cut to " << size;
}

TEST(PatchFile, RefusesAnOldFileItWasNotMadeFor) {
  const std::string oldBytes = ProgramLike(3000, 6);
  const std::string patch = MakePatch(oldBytes, ProgramLike(3000, 7));
  std::string other = oldBytes;
  // Same size but a different digest, so the size check alone cannot catch it.
  other[1500] ^= 1;  // same size, one bit apart
  std::string why;
  EXPECT_FALSE(ApplyPatch(patch, other, why));
  // why from this first call must name the mismatch; the second call only has to refuse a file one
  // byte short.
  EXPECT_NE(why.find("not the one"), std::string::npos) << why;
  EXPECT_FALSE(ApplyPatch(patch, oldBytes.substr(1), why));
}

// Damage anywhere in a patch: refused, or (when the damage changes nothing that
// matters) exactly the new file; never anything else, and nothing read out of bounds.
TEST(PatchFile, RandomDamageNeverGivesAWrongFile) {
  const std::string oldBytes = ProgramLike(4000, 8);
  // Old bytes 900 to 999 appear twice in the new file, after 100 random bytes, so the new file is
  // 4200 bytes and the patch mixes copies with a literal.
  const std::string newBytes = oldBytes.substr(0, 1000) + RandomBytes(100, 9) + oldBytes.substr(900);
  const std::string patch = MakePatch(oldBytes, newBytes);
  std::mt19937 random(10);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = patch;
    // One to three random bytes are overwritten; two may hit the same place, and a new value may
    // equal the old one.
    for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
      damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
    std::string why;
    const auto made = ApplyPatch(damaged, oldBytes, why);
    if (made) {
      // A damaged patch that is still accepted must give exactly the new file.
      EXPECT_EQ(*made, newBytes);
    }
  }
}

}  // namespace
}  // namespace lf
