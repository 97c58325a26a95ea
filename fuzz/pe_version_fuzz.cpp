// The PE version-resource reader on any bytes. It must never read outside the buffer
// (AddressSanitizer watches), and whatever it finds must not depend on bytes it was
// not given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/pe_version.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A buffer that also remembers how far into it the reader looked.
class WatchedBytes final : public lf::ByteSource {
 public:
  explicit WatchedBytes(std::string_view bytes) : inner_(bytes) {}
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const override {
    const bool ok = inner_.ReadAt(offset, buffer, size);
    if (ok && offset + size > furthest_) furthest_ = offset + size;
    return ok;
  }
  std::uint64_t furthest() const { return furthest_; }

 private:
  lf::MemoryByteSource inner_;
  mutable std::uint64_t furthest_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WatchedBytes watched(bytes);
  const auto version = lf::ParsePeFileVersion(watched);
  if (version) {
    // The same file cut just past the last byte read gives the same version.
    const auto again = lf::ParsePeFileVersion(bytes.substr(0, static_cast<std::size_t>(watched.furthest())));
    Check(again && again->fileVersionMS == version->fileVersionMS &&
          again->fileVersionLS == version->fileVersionLS);
  }
  return 0;
}
