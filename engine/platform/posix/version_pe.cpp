// File versions natively: the version resource read straight from the PE file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "engine/pe_version.h"
#include "engine/platform.h"
#include "native_path.h"

namespace lf::platform {

namespace {

// A file read with pread, so the reader fetches only the bytes it asks for.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(const std::string& path) {
    fd_ = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~FileByteSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const override {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
      if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
      const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      offset += static_cast<std::uint64_t>(n);
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::optional<FixedFileVersion> ReadFileVersion(const std::string& path) {
  FileByteSource file(path);
  if (!file.IsOpen()) return std::nullopt;
  return ParsePeFileVersion(file);
}

}  // namespace lf::platform
