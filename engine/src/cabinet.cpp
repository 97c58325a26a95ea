/*
 * Prepares cabinet extraction. The archive must open before the platform is asked to extract it.
 * Entry names with a leading separator, a drive letter or a ".." part are refused. Each entry's
 * output file and folder come from an optional target directory or the current one. A folder path
 * is split into each folder level down to it.
 */
#include "engine/cabinet.h"

#include <cctype>

#include "engine/platform.h"

namespace lf {

int ExtractCabinet(const std::string& cabPath, const std::string& targetDir) {
  // Checked here first so that a missing archive fails before any library is loaded.
  if (!platform::OpenForReading(cabPath)) return -1;
  return platform::ExtractCabinet(cabPath, targetDir);
}

bool IsSafeCabinetEntryName(std::string_view name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::size_t start = 0;
  // An empty name checks one empty part and passes. The loop ends once start moves past the last
  // part.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

CabinetEntryOutput CabinetEntryOutputFor(std::string_view target, std::string_view storedName,
                                         std::string_view currentDir) {
  const std::size_t slash = storedName.rfind('\\');
  const std::string_view folderPart =
      slash == std::string_view::npos ? std::string_view{} : storedName.substr(0, slash);
  CabinetEntryOutput out;
  // With a target, both paths are plain joins: target "D:\out\" and "sub\a.txt" give file
  // "D:\out\sub\a.txt" and folder "D:\out\sub".
  if (!target.empty()) {
    out.file = std::string(target) + std::string(storedName);
    out.folder = std::string(target) + std::string(folderPart);
    return out;
  }
  out.file = std::string(storedName);
  // The full path of the stored name, cut before its last separator.
  std::string full(currentDir);
  // With current directory "C:\w", "sub\a.txt" gives folder "C:\w\sub", and "a.txt" gives "C:\w".
  if (!full.empty() && full.back() != '\\' && full.back() != '/') full += '\\';
  full += storedName;
  const std::size_t last = full.find_last_of("\\/");
  out.folder = last == std::string::npos ? std::string{} : full.substr(0, last);
  return out;
}

std::vector<std::string> FolderLevels(std::string_view folder) {
  std::vector<std::string> levels;
  for (std::size_t i = 0; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '\\' && folder[i] != '/') continue;
    const bool afterSeparator = i > 0 && (folder[i - 1] == '\\' || folder[i - 1] == '/');
    // For "C:\A\B" this gives "C:\A" and then "C:\A\B". The bare "C:" is skipped by i >= 3, and a
    // trailing or doubled separator adds no level.
    if (i >= 3 && !afterSeparator) levels.emplace_back(folder.substr(0, i));
  }
  return levels;
}

}  // namespace lf
