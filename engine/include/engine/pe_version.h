// Reads the file version from the version resource of a Windows program or library
// (PE32 and PE32+), without Windows. The reader asks only for the bytes it needs and
// checks every offset, so a damaged or hostile file gives no version, never a read
// outside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/platform.h"

namespace lf {

// Random access to the bytes of a file or a buffer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills `buffer` with `size` bytes from `offset`; false when they are not all there.
  [[nodiscard]] virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  [[nodiscard]] bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const override;

 private:
  std::string_view bytes_;
};

// The fixed root block's file version of the version resource (resource type 16, its
// first name, that name's first language), when the block's signature is 0xFEEF04BD.
[[nodiscard]] std::optional<platform::FixedFileVersion> ParsePeFileVersion(const ByteSource& source);
[[nodiscard]] std::optional<platform::FixedFileVersion> ParsePeFileVersion(std::string_view bytes);

}  // namespace lf
