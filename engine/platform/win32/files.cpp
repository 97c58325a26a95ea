// Files and folders on Windows.
#include "windows_headers.h"  // first: the seam's names must not be renamed

#include <algorithm>
#include <iterator>

#include "common/text.h"
#include "common/win32.h"
#include "engine/platform.h"

namespace lf::platform {
namespace {

// Reads with ReadFile on the wrapped handle; there is no seek, so each call continues where the
// last one stopped.
class Win32InputFile final : public InputFile {
 public:
  explicit Win32InputFile(win::FileHandle h) : h_(std::move(h)) {}
  // Answers the count of bytes read, and 0 both when ReadFile fails and at end of file, so a
  // caller cannot tell the two apart.
  std::size_t Read(void* buffer, std::size_t size) override {
    DWORD got = 0;
    if (!::ReadFile(h_.get(), buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return got;
  }

 private:
  win::FileHandle h_;
};

class Win32OutputFile final : public OutputFile {
 public:
  explicit Win32OutputFile(win::FileHandle h) : h_(std::move(h)) {}
  // Writes in chunks of at most 1 GiB (1u << 30 bytes), since WriteFile takes a DWORD count; 3 GiB
  // of data takes at least three calls, and a short write just moves the cursor on.
  bool Write(const void* data, std::size_t size) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD wrote = 0;
      // A write of 0 bytes counts as failure, so the loop cannot spin forever; after Close has
      // released the handle, h_ is empty and every Write returns false.
      if (!h_ || !::WriteFile(h_.get(), bytes, chunk, &wrote, nullptr) || wrote == 0) return false;
      bytes += wrote;
      size -= wrote;
    }
    return true;
  }
  bool Close() override {
    // CloseHandle is where a delayed write failure (a full disk) shows.
    return h_ && ::CloseHandle(h_.release());
  }

 private:
  win::FileHandle h_;
};

// An empty path fails without asking the system; on failure attrs holds INVALID_FILE_ATTRIBUTES,
// which callers must not read as flags.
bool Attributes(const std::string& path, DWORD& attrs) {
  if (path.empty()) return false;
  attrs = ::GetFileAttributesW(Widen(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES;
}

// FILETIME counts 100-nanosecond ticks from 1601; dividing by 10,000,000 gives seconds, and
// 11644473600 seconds separate 1601 from 1970, so 116444736000000000 ticks gives 0. The fraction
// of a second is dropped.
std::int64_t FileTimeToUnix(const FILETIME& ft) {
  const std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return ticks / 10000000 - 11644473600LL;
}

// The inverse of FileTimeToUnix: Unix seconds become ticks from 1601, split into the two 32-bit
// halves FILETIME stores.
FILETIME UnixToFileTime(std::int64_t seconds) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

// The same chunked loop as Win32OutputFile::Write, on a raw handle; an empty string writes nothing
// and answers true.
bool WriteAll(HANDLE h, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

}  // namespace

std::unique_ptr<InputFile> OpenForReading(const std::string& path) {
  // Only other readers may share the file, so the open fails while someone holds it for writing;
  // the sequential-scan flag tunes the system cache for front-to-back reads.
  win::FileHandle h(::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h) return nullptr;
  return std::make_unique<Win32InputFile>(std::move(h));
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  // CREATE_ALWAYS empties an existing file or makes a new one, and share mode 0 keeps everyone
  // else out until it is closed.
  win::FileHandle h(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return false;
  const bool ok = WriteAll(h.get(), bytes);
  // CloseHandle is called before ok is tested, so the handle is closed even after a failed write,
  // and a failure that only shows on close still answers false.
  return ::CloseHandle(h.release()) && ok;
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
  // Open for appending; when that fails for any reason, create the file anew.
  const std::wstring wide = Widen(path);
  win::FileHandle h(::CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h)
    h = win::FileHandle(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return false;
  const bool ok = WriteAll(h.get(), bytes);
  return ::CloseHandle(h.release()) && ok;
}

bool FileExists(const std::string& path) {
  DWORD a = 0;
  // False for an empty or missing path, and for a folder.
  return Attributes(path, a) && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  DWORD a = 0;
  return Attributes(path, a) && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDirectory(const std::string& path) {
  // Creates only the last folder of the path: its parent must exist, and a folder that already
  // exists answers false.
  return !path.empty() && ::CreateDirectoryW(Widen(path).c_str(), nullptr);
}

std::optional<std::int64_t> FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path.empty() || !::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  // The size in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<std::int64_t> FileWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path.empty() || !::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data))
    return std::nullopt;
  // Unlike FileSize this also answers for a folder; the time is in whole seconds since 1970.
  return FileTimeToUnix(data.ftLastWriteTime);
}

bool SetFileWriteTime(const std::string& path, std::int64_t utcSeconds) {
  win::FileHandle h(::CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return false;
  const FILETIME ft = UnixToFileTime(utcSeconds);
  return ::SetFileTime(h.get(), nullptr, nullptr, &ft);
}

std::string FullPath(const std::string& path) {
  const std::wstring wide = Widen(path.empty() ? "." : path);
  wchar_t buf[MAX_PATH * 4];
  // The buffer holds MAX_PATH * 4 wide characters; when the full path does not fit, the answer is
  // the required size, at least the buffer's length, and the path comes back unchanged.
  const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(std::size(buf)), buf, nullptr);
  return n > 0 && n < std::size(buf) ? Narrow(std::wstring_view(buf, n)) : path;
}

std::string CurrentDirectory() {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(std::size(buf)), buf);
  // Falls back to "." when the system call fails or the folder's path does not fit the buffer.
  return n > 0 && n < std::size(buf) ? Narrow(std::wstring_view(buf, n)) : std::string(".");
}

bool SetCurrentDirectory(const std::string& path) { return ::SetCurrentDirectoryW(Widen(path).c_str()); }

std::unique_ptr<OutputFile> CreateForWriting(const std::string& path) {
  // Like WriteWholeFile it empties an existing file, but others may read it while it is written.
  win::FileHandle h(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return nullptr;
  return std::make_unique<Win32OutputFile>(std::move(h));
}

std::optional<std::string> CreateTempFile(const std::string& folder, const std::string& prefix) {
  // The system picks the unique name (prefix, hexadecimal digits, ".tmp") and creates
  // the file empty; it uses only the first three characters of the prefix.
  wchar_t name[MAX_PATH];
  if (!::GetTempFileNameW(Widen(folder).c_str(), Widen(prefix).c_str(), 0, name)) return std::nullopt;
  return Narrow(name);
}

bool DeleteFile(const std::string& path) { return !path.empty() && ::DeleteFileW(Widen(path).c_str()); }

bool MoveFile(const std::string& from, const std::string& to) {
  // MoveFileW never replaces an existing target.
  return !from.empty() && !to.empty() && ::MoveFileW(Widen(from).c_str(), Widen(to).c_str());
}

// With write-through the call returns only once the move has been written to disk.
bool MoveFileReplacing(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() &&
         ::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool ClearReadOnlyHidden(const std::string& path) {
  DWORD a = 0;
  if (!Attributes(path, a)) return false;
  a &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  // "No attributes left" is written FILE_ATTRIBUTE_NORMAL.
  if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
  // Only the read-only and hidden flags change; any other attributes are written back as they
  // were.
  return ::SetFileAttributesW(Widen(path).c_str(), a);
}

bool IsReparsePointDirectory(const std::string& path) {
  DWORD a = 0;
  // Attributes reports the flags of the link itself, so this is true for a junction or folder link
  // whatever it points to.
  return Attributes(path, a) && (a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes an empty folder, or a junction itself (never what it points to).
bool RemoveDirectory(const std::string& path) { return !path.empty() && ::RemoveDirectoryW(Widen(path).c_str()); }

}  // namespace lf::platform
