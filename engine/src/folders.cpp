// The folder helpers of paths.h that touch the disk.
#include "common/text.h"
#include "engine/paths.h"
#include "engine/platform.h"

namespace lf {

namespace {

// Separators of a folder part: "\" and the ":" of a drive; natively "\" and "/" (a
// POSIX name may hold a colon).
bool IsFolderDelimiter(char c) {
#ifdef _WIN32
  return c == '\\' || c == ':';
#else
  return c == '\\' || c == '/';
#endif
}

// The text up to and including the last delimiter; empty when there is none.
std::string FolderPart(const std::string& path) {
  std::size_t n = path.size();
  while (n > 0 && !IsFolderDelimiter(path[n - 1])) --n;
  return path.substr(0, n);
}

}  // namespace

bool DirExists(const std::string& path) { return platform::DirectoryExists(path); }

bool ForceDirs(const std::string& path) {
  if (path.empty()) return true;
  std::string dir = path;
#ifdef _WIN32
  if (dir.back() == '\\') dir.pop_back();
#else
  if (dir.back() == '\\' || dir.back() == '/') dir.pop_back();
#endif
  // A drive ("C:"), an existing directory, or a path that is its own folder part
  // (on Windows a name ending in ":") needs nothing more.
  const std::string parent = FolderPart(dir);
  if (Utf16Length(dir) <= 2 || DirExists(dir) || parent == dir) return true;
  return ForceDirs(parent) && platform::CreateDirectory(dir);
}

}  // namespace lf
