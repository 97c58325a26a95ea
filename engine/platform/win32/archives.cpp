// Cabinet extraction through the system's cabinet library (FDI in cabinet.dll, loaded
// at run time) and LZ (SZDD) expansion through LZ32.
#include <windows.h>
// windows.h first: these two rely on its types.
#include <fcntl.h>
#include <fdi.h>
#include <lzexpand.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/text.h"
#include "engine/cabinet.h"
#include "engine/platform.h"
#include "engine/szdd.h"

namespace lf::platform {
namespace {

// ---- State shared with the notification routine during one extraction ----------------

std::mutex gExtractionLock;   // one extraction at a time: the state below is shared
std::string gTargetFolder;    // the caller's target folder, as given
bool gExtractEnabled = false;  // set once an archive is known to be a cabinet
bool gNoTarget = false;       // the caller gave an empty target folder

std::string CurrentFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n > buffer.size()) {
    buffer.resize(n);
    n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  buffer.resize(n);
  return Narrow(buffer);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateFolders(const std::string& folder) {
  for (const std::string& level : FolderLevels(folder)) {
    if (!IsFolder(level) && !::CreateDirectoryW(Widen(level).c_str(), nullptr)) return;
  }
}

// ---- Memory and file routines handed to FDI --------------------------------------------

FNALLOC(HeapAllocate) { return HeapAlloc(GetProcessHeap(), 0, cb); }
FNFREE(HeapRelease) { HeapFree(GetProcessHeap(), 0, pv); }

// FDI asks with C run-time open flags; they map onto CreateFile's access and
// disposition. Names arrive in the ANSI code page.
FNOPEN(FileOpen) {
  (void)pmode;
  DWORD access = GENERIC_READ;
  if ((oflag & 3) == _O_WRONLY) access = GENERIC_WRITE;
  if ((oflag & 3) == _O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if ((oflag & _O_CREAT) && (oflag & _O_EXCL)) {
    disposition = CREATE_NEW;
  } else if ((oflag & _O_CREAT) && (oflag & _O_TRUNC)) {
    disposition = CREATE_ALWAYS;
  } else if (oflag & _O_CREAT) {
    disposition = OPEN_ALWAYS;
  } else if (oflag & _O_TRUNC) {
    disposition = TRUNCATE_EXISTING;
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  try {
    h = CreateFileW(Widen(AnsiToUtf8(pszFile)).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  } catch (...) {
  }
  return reinterpret_cast<INT_PTR>(h);  // INVALID_HANDLE_VALUE is -1, FDI's failure
}

FNREAD(FileRead) {
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(hf), pv, cb, &got, nullptr)) return static_cast<UINT>(-1);
  return got;
}

FNWRITE(FileWrite) {
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(hf), pv, cb, &written, nullptr)) return static_cast<UINT>(-1);
  return written;
}

FNCLOSE(FileClose) { return CloseHandle(reinterpret_cast<HANDLE>(hf)) ? 0 : -1; }

// The seek origins of the C run time (SEEK_SET, SEEK_CUR, SEEK_END) are FILE_BEGIN,
// FILE_CURRENT and FILE_END.
FNSEEK(FileSeek) {
  const DWORD pos = SetFilePointer(reinterpret_cast<HANDLE>(hf), dist, nullptr, static_cast<DWORD>(seektype));
  return pos == INVALID_SET_FILE_POINTER ? -1 : static_cast<__LONG32>(pos);
}

// ---- Notification routine --------------------------------------------------------------

INT_PTR CopyFileNotification(const FDINOTIFICATION& info) {
  if (!gExtractEnabled) return 0;  // skip the file
  const std::string name = AnsiToUtf8(info.psz1);
  // A name that would leave the target folder ends the whole extraction.
  if (!IsSafeCabinetEntryName(name)) return -1;
  const CabinetEntryOutput out = CabinetEntryOutputFor(gNoTarget ? std::string() : gTargetFolder, name,
                                                       gNoTarget ? CurrentFolder() : std::string());
  if (!out.folder.empty() && !IsFolder(out.folder)) CreateFolders(out.folder);
  const HANDLE h = CreateFileW(Widen(out.file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<INT_PTR>(h);  // -1 when it could not be created: FDICopy fails
}

// The stored MS-DOS date and time, local time, become the last-write time in UTC.
void SetWriteTimeFromDos(HANDLE file, USHORT date, USHORT time) {
  FILETIME localFile;
  SYSTEMTIME local, utc;
  FILETIME utcFile;
  if (DosDateTimeToFileTime(date, time, &localFile) && FileTimeToSystemTime(&localFile, &local) &&
      TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) && SystemTimeToFileTime(&utc, &utcFile)) {
    SetFileTime(file, nullptr, nullptr, &utcFile);
  }
}

FNFDINOTIFY(Notify) {
  try {
    switch (fdint) {
      case fdintCOPY_FILE:
        return CopyFileNotification(*pfdin);
      case fdintCLOSE_FILE_INFO: {
        const auto file = reinterpret_cast<HANDLE>(pfdin->hf);
        if (gExtractEnabled) SetWriteTimeFromDos(file, pfdin->date, pfdin->time);
        CloseHandle(file);
        return 1;
      }
      default:
        return 0;
    }
  } catch (...) {
    return -1;
  }
}

using FdiCreateFn = HFDI(DIAMONDAPI*)(PFNALLOC, PFNFREE, PFNOPEN, PFNREAD, PFNWRITE, PFNCLOSE, PFNSEEK, int, PERF);
using FdiIsCabinetFn = BOOL(DIAMONDAPI*)(HFDI, INT_PTR, PFDICABINETINFO);
using FdiCopyFn = BOOL(DIAMONDAPI*)(HFDI, char*, char*, int, PFNFDINOTIFY, PFNFDIDECRYPT, void*);
using FdiDestroyFn = BOOL(DIAMONDAPI*)(HFDI);

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Library {
  HMODULE module = nullptr;
  explicit Library(const char* name) : module(LoadLibraryA(name)) {}
  ~Library() {
    if (module) FreeLibrary(module);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

}  // namespace

int ExtractCabinet(const std::string& cabinet, const std::string& target) {
  const std::wstring wideCabinet = Widen(cabinet);
  {
    const HANDLE probe = CreateFileW(wideCabinet.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return -1;
    CloseHandle(probe);
  }
  const Library cabinetDll("cabinet.dll");
  if (!cabinetDll.module) return -1;
  const auto fdiCreate = Entry<FdiCreateFn>(cabinetDll.module, "FDICreate");
  const auto fdiIsCabinet = Entry<FdiIsCabinetFn>(cabinetDll.module, "FDIIsCabinet");
  const auto fdiCopy = Entry<FdiCopyFn>(cabinetDll.module, "FDICopy");
  const auto fdiDestroy = Entry<FdiDestroyFn>(cabinetDll.module, "FDIDestroy");
  if (!fdiCreate || !fdiIsCabinet || !fdiCopy || !fdiDestroy) return -1;

  const std::lock_guard<std::mutex> lock(gExtractionLock);
  gTargetFolder = target;
  ERF error{};
  const HFDI context = fdiCreate(HeapAllocate, HeapRelease, FileOpen, FileRead, FileWrite, FileClose, FileSeek,
                                 cpu80386, &error);
  if (!context) return -1;

  std::string ansiCabinet = Utf8ToAnsi(cabinet);
  FDICABINETINFO cabinetInfo{};
  bool isCabinet = false;
  const INT_PTR archive = FileOpen(ansiCabinet.data(), _O_BINARY | _O_RDONLY, 0);
  if (archive != -1) {
    isCabinet = fdiIsCabinet(context, archive, &cabinetInfo) != FALSE;
    FileClose(archive);
  }
  if (!isCabinet) {
    fdiDestroy(context);
    return -1;
  }
  gExtractEnabled = true;
  gNoTarget = target.empty();

  // FDI takes the archive as a name and the folder it is in, that folder ending in "\".
  const std::size_t slash = ansiCabinet.find_last_of("\\/");
  std::string cabinetName = slash == std::string::npos ? ansiCabinet : ansiCabinet.substr(slash + 1);
  wchar_t full[MAX_PATH];
  wchar_t* filePart = nullptr;
  const DWORD fullLength = GetFullPathNameW(wideCabinet.c_str(), MAX_PATH, full, &filePart);
  bool copied = false;
  if (fullLength > 0 && fullLength < MAX_PATH && filePart) {
    std::string cabinetFolder = Utf8ToAnsi(Narrow(std::wstring_view(full, static_cast<std::size_t>(filePart - full))));
    copied = fdiCopy(context, cabinetName.data(), cabinetFolder.data(), 0, Notify, nullptr, nullptr) != FALSE;
  }
  const bool destroyed = fdiDestroy(context) != FALSE;
  return copied && destroyed ? 0 : -1;
}

// ---- LZ (SZDD) -------------------------------------------------------------------------

namespace {

// The first bytes of the file, as many as the SZDD header takes; nothing when it
// cannot be read.
std::optional<std::string> ReadHead(const std::string& path) {
  const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string head(kSzddHeaderSize, '\0');
  DWORD got = 0;
  const BOOL ok = ReadFile(h, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  head.resize(got);
  return head;
}

}  // namespace

// LZ32 takes ANSI names of at most 127 characters (the limit of its OFSTRUCT).
std::optional<std::string> LzExpandedName(const std::string& path) {
  std::string ansi = Utf8ToAnsi(path);
  std::vector<char> expanded(ansi.size() + 2, '\0');
  if (GetExpandedNameA(ansi.data(), expanded.data()) < 0) return std::nullopt;
  return AnsiToUtf8(expanded.data());
}

bool LzExpand(const std::string& source, const std::string& target) {
  // LZ32 would copy nothing and call it success for a method it does not know.
  const auto head = ReadHead(source);
  if (!head) return false;
  const auto header = ParseSzddHeader(*head);
  if (header && header->method != 'A') return false;

  std::string ansiSource = Utf8ToAnsi(source);
  std::string ansiTarget = Utf8ToAnsi(target);
  OFSTRUCT sourceInfo{}, targetInfo{};
  const INT from = LZOpenFileA(ansiSource.data(), &sourceInfo, OF_READ);
  if (from < 0) return false;
  const INT to = LZOpenFileA(ansiTarget.data(), &targetInfo, OF_CREATE);
  if (to < 0) {
    LZClose(from);
    return false;
  }
  const LONG copied = LZCopy(from, to);
  LZClose(to);
  LZClose(from);
  return copied >= 0;
}

}  // namespace lf::platform
