// Cabinet extraction and LZ (SZDD) expansion on POSIX systems, through libmspack.
#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "common/text.h"
#include "engine/cabinet.h"
#include "engine/platform.h"
#include "native_path.h"
#include "engine/szdd.h"

namespace lf::platform {
namespace {

bool IsDirectory(const std::string& diskPath) {
  struct stat st {};
  return ::stat(diskPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& diskPath) {
  struct stat st {};
  return ::stat(diskPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Creates the folder and every missing parent, outermost first; stops at the first
// level that cannot be created (the file written into it then fails).
void CreateFolders(const std::string& folder) {
  for (const std::string& level : FolderLevels(folder)) {
    const std::string disk = NativePath(level);
    if (!IsDirectory(disk) && ::mkdir(disk.c_str(), 0777) != 0) return;
  }
}

// The entry's stored MS-DOS date and time, read as local time, as the file's
// last-write time. The last-access time is left as it is.
void SetWriteTimeFromDos(const std::string& diskPath, const mscabd_file& entry) {
  std::tm local{};
  local.tm_year = entry.date_y - 1900;
  local.tm_mon = entry.date_m - 1;
  local.tm_mday = entry.date_d;
  local.tm_hour = entry.time_h;
  local.tm_min = entry.time_m;
  local.tm_sec = entry.time_s;
  local.tm_isdst = -1;
  const std::time_t utc = std::mktime(&local);
  if (utc == static_cast<std::time_t>(-1)) return;
  const timespec times[2] = {{0, UTIME_OMIT}, {utc, 0}};
  ::utimensat(AT_FDCWD, diskPath.c_str(), times, 0);
}

struct CabDecompressorDeleter {
  void operator()(mscab_decompressor* d) const { mspack_destroy_cab_decompressor(d); }
};

}  // namespace

int ExtractCabinet(const std::string& cabinet, const std::string& target) {
  const std::string cabDisk = NativePath(cabinet);
  if (!IsRegularFile(cabDisk)) return -1;
  std::unique_ptr<mscab_decompressor, CabDecompressorDeleter> cabd(mspack_create_cab_decompressor(nullptr));
  if (!cabd) return -1;
  mscabd_cabinet* cab = cabd->open(cabd.get(), cabDisk.c_str());
  if (!cab) return -1;  // not a cabinet, or its headers are damaged

  const std::string currentDir = WorkingDirectory();
  int result = 0;
  for (mscabd_file* entry = cab->files; entry; entry = entry->next) {
    // Stored names are in the ANSI code page, as the Windows cabinet library hands
    // them over.
    const std::string name = AnsiToUtf8(entry->filename);
    if (!IsSafeCabinetEntryName(name)) {
      result = -1;
      break;
    }
    const CabinetEntryOutput out = CabinetEntryOutputFor(target, name, currentDir);
    if (!out.folder.empty()) CreateFolders(out.folder);
    const std::string fileDisk = NativePath(out.file);
    if (cabd->extract(cabd.get(), entry, fileDisk.c_str()) != MSPACK_ERR_OK) {
      result = -1;
      break;
    }
    SetWriteTimeFromDos(fileDisk, *entry);
  }
  cabd->close(cabd.get(), cab);
  return result;
}

// ---- LZ (SZDD) ------------------------------------------------------------------------

namespace {

// The first bytes of a regular file, as many as the SZDD header takes; nothing when
// the file cannot be read.
std::optional<std::string> ReadHead(const std::string& diskPath) {
  if (!IsRegularFile(diskPath)) return std::nullopt;
  std::FILE* f = std::fopen(diskPath.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string head(kSzddHeaderSize, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  return head;
}

bool CopyFileBytes(const std::string& fromDisk, const std::string& toDisk) {
  std::FILE* in = std::fopen(fromDisk.c_str(), "rb");
  if (!in) return false;
  std::FILE* out = std::fopen(toDisk.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (std::size_t got; ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    ok = std::fwrite(buffer, 1, got, out) == got;
  }
  ok = ok && !std::ferror(in);
  std::fclose(in);
  return std::fclose(out) == 0 && ok;
}

}  // namespace

std::optional<std::string> LzExpandedName(const std::string& path) {
  const auto head = ReadHead(NativePath(path));
  if (!head) return std::nullopt;
  const auto header = ParseSzddHeader(*head);
  // A file of an unknown method keeps its name, as a plain file does.
  if (!header || header->method != 'A') return path;
  return SzddExpandedName(path, header->keptLetter);
}

bool LzExpand(const std::string& source, const std::string& target) {
  const std::string sourceDisk = NativePath(source);
  const std::string targetDisk = NativePath(target);
  const auto head = ReadHead(sourceDisk);
  if (!head) return false;
  const auto header = ParseSzddHeader(*head);
  if (!header) return CopyFileBytes(sourceDisk, targetDisk);
  if (header->method != 'A') return false;
  msszdd_decompressor* szdd = mspack_create_szdd_decompressor(nullptr);
  if (!szdd) return false;
  const int error = szdd->decompress(szdd, sourceDisk.c_str(), targetDisk.c_str());
  mspack_destroy_szdd_decompressor(szdd);
  return error == MSPACK_ERR_OK;
}

}  // namespace lf::platform
