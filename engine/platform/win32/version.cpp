// File versions on Windows: the system's version library.
#include <windows.h>

#include <vector>

#include "common/text.h"
#include "engine/platform.h"

namespace lf::platform {

// Asks the version library for the size of the version data, reads the data into a buffer of that
// size, and then takes the fixed-size part from it. A size of zero means there is no readable
// version data. The handle argument is only filled in by the call and is not used.
std::optional<FixedFileVersion> ReadFileVersion(const std::string& path) {
  const std::wstring name = Widen(path);
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(name.c_str(), &handle);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> data(size);
  if (!::GetFileVersionInfoW(name.c_str(), 0, size, data.data())) return std::nullopt;
  void* block = nullptr;
  UINT length = 0;
  // The root query "\\" points block at the fixed part inside data. A null pointer or a length
  // shorter than VS_FIXEDFILEINFO means no usable fixed part.
  if (!::VerQueryValueW(data.data(), L"\\", &block, &length) || block == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
  if (fixed->dwSignature != 0xFEEF04BD) return std::nullopt;
  // Both 32-bit words are returned as stored, the high half first.
  return FixedFileVersion{fixed->dwFileVersionMS, fixed->dwFileVersionLS};
}

}  // namespace lf::platform
