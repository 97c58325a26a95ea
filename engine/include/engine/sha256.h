// SHA-256 (FIPS 180-4) over bytes in memory, fed in pieces of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lf {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  // Adds bytes to the message; may be called any number of times before Final.
  void Update(std::string_view bytes);
  void Update(const void* data, std::size_t size);
  // The digest of everything added. The object is spent afterwards: Reset to reuse it.
  Sha256Digest Final();
  void Reset();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_{};
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes added so far
};

// The digest of one whole message.
Sha256Digest Sha256Of(std::string_view bytes);
// Lower-case hexadecimal, 64 characters.
std::string DigestHex(const Sha256Digest& digest);

}  // namespace lf
