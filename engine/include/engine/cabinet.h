// Unpacking Microsoft Cabinet archives (.CAB) into a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lf {

// Extracts every file of the cabinet at `cabPath` into `targetDir` joined with each
// file's stored name. The two texts are joined as they are, so the target normally
// ends with "\"; an empty target means the current folder. 0 on success, -1 when the
// archive cannot be opened, is not a cabinet, holds an entry whose name would leave
// the target (see IsSafeCabinetEntryName), or any file cannot be written. Files
// written before a failure stay. One extraction at a time per process.
[[nodiscard]] int ExtractCabinet(const std::string& cabPath, const std::string& targetDir);

// ---- Shared by the platform backends ------------------------------------------------

// Whether a stored name may be written: not absolute (no leading "\" or "/"), no drive
// ("X:"), and no ".." component between "\" or "/" separators.
bool IsSafeCabinetEntryName(std::string_view storedName);

// Where one stored entry goes.
struct CabinetEntryOutput {
  std::string file;    // the file to create
  std::string folder;  // the folder that must exist first; empty when there is none
};
// With a target, the file is target + storedName and the folder is target + the
// stored name's folder part (before its last "\"). Without a target, the file is the
// stored name relative to the current folder and the folder is the folder part of the
// stored name resolved against `currentDir` (a full path, as the backend reports it).
CabinetEntryOutput CabinetEntryOutputFor(std::string_view target, std::string_view storedName,
                                         std::string_view currentDir);

// The chain of folders to create, outermost first, so that `folder` exists: each
// prefix ending before a "\" (or "/") and the folder itself. Prefixes of fewer than
// three characters ("C:", "\\") count as existing and are left out.
std::vector<std::string> FolderLevels(std::string_view folder);

}  // namespace lf
