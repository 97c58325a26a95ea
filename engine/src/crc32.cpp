#include "engine/crc32.h"

#include <array>

#include "engine/platform.h"

namespace lf {
namespace {

// The reflected table of the polynomial 0xEDB88320, built at compile time.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du);

constexpr std::size_t kBlockSize = 4096;

// Reads the file in 4096-byte blocks through one buffer and feeds each block to
// `step`. Reading goes on only while a read fills the whole block, so a file of
// exactly 4096 bytes takes a second read that returns nothing. A file that does not
// open leaves the state at its start value.
template <typename Step>
std::uint32_t ChecksumFile(const std::string& path, Step step) {
  std::uint32_t state = kChecksumStart;
  const auto file = platform::OpenForReading(path);
  if (!file) return state;
  std::array<unsigned char, kBlockSize> buffer;
  std::size_t got = 0;
  do {
    got = file->Read(buffer.data(), buffer.size());
    state = step(state, buffer.data(), got);
  } while (got == kBlockSize);
  return state;
}

}  // namespace

std::uint32_t Crc32Step(std::uint32_t state, const unsigned char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    state += kCrcTable[(state ^ data[i]) & 0xFFu] ^ (state >> 8);
  }
  return state;
}

std::uint32_t ByteSumStep(std::uint32_t state, const unsigned char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) state += data[i];
  return state;
}

std::int32_t FileCRC32(const std::string& path) {
  return static_cast<std::int32_t>(~ChecksumFile(path, Crc32Step));
}

std::int32_t FileByteSum(const std::string& path) {
  return static_cast<std::int32_t>(ChecksumFile(path, ByteSumStep));
}

}  // namespace lf
