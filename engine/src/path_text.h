// Small texts of paths shared by the engine's operations (engine paths: "\" or "/").
#pragma once

#include <string>

#include "common/text.h"
#include "engine/platform.h"

namespace lf {

// The extension of a file name, from its last dot, in upper case; empty without one.
inline std::string UpperExtension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  const std::size_t sep = name.find_last_of("\\/");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
  return AsciiUpper(name.substr(dot));
}

// The file-name part of a path.
inline std::string FileNamePart(const std::string& path) {
  const std::size_t sep = path.find_last_of("\\/:");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// The folder of a path with its trailing separator; empty without one.
inline std::string FolderOf(const std::string& path) {
  const std::size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// The folder of the running program's executable.
inline std::string ProgramFolder() { return FolderOf(platform::ProgramPath()); }

}  // namespace lf
