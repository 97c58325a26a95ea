// Engine paths are Windows-form; on this backend "\" is a separator like "/".
#pragma once

#include <string>

namespace lf::platform {

inline std::string NativePath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace lf::platform
