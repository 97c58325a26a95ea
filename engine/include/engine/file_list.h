// The file entries of a control file: what to fetch, from where, and where it belongs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lf {

// A control file may announce at most this many file entries; a larger count is read as
// this many, so a damaged count cannot exhaust memory.
inline constexpr int kMaxFileEntries = 10000;

class TFileDescription {
 public:
  std::string URL;
  std::string NewVersion;
  std::int32_t NewSize = 0;
  std::int32_t NewCheckSum = -1;
  std::string NewCustomVer;
  std::string NewDate;
  std::string NewTime;
  std::string LocalVersion;
  std::string Description;
  std::string TargetDir;
  bool Compressed = false;
  std::int32_t FileSize = 0;
  bool Mandatory = false;
  bool Preselect = true;
  bool Hidden = false;
  bool Selected = false;  // set by the wizard; the engine does not read it
  std::string Sha256;     // the file's SHA-256 as served (hexadecimal), checked in signed updates
};

// An ordered collection of entries; entries keep their address while they live.
class TFileList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TFileDescription& operator[](int index) { return *items_.at(static_cast<std::size_t>(index)); }
  const TFileDescription& operator[](int index) const { return *items_.at(static_cast<std::size_t>(index)); }

  TFileDescription& Add();
  TFileDescription& Insert(int index);
  // Removes and destroys the entry at index.
  void Delete(int index);
  void Clear();

  int ActiveItem = 0;
  // The sum of FileSize over all entries.
  std::int32_t TotalSize() const;
  // The sum of FileSize over the entries before ActiveItem.
  std::int32_t CompletedSize() const;

 private:
  std::vector<std::unique_ptr<TFileDescription>> items_;
};

}  // namespace lf
