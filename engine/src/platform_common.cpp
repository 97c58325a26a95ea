// The parts of the platform seam that both backends build the same way.
#include "engine/platform.h"

namespace lf::platform {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  auto file = OpenForReading(path);
  if (!file) return std::nullopt;
  std::string out;
  char buf[65536];
  for (std::size_t n; (n = file->Read(buf, sizeof buf)) > 0;) out.append(buf, n);
  return out;
}

}  // namespace lf::platform
