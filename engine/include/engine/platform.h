// What the update engine asks of the operating system. Each backend (win32, posix)
// implements all of it; nothing else in the engine knows which backend runs.
//
// Paths are engine paths: Windows form, "\" as separator, as the control file writes
// them. The posix backend also accepts "/" and maps "\" to "/" when it touches the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace lf::platform {

// ---- Files -------------------------------------------------------------------------

// A file opened for sequential reading, shared with other readers.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes; 0 at the end of the file or on a failed read.
  virtual std::size_t Read(void* buffer, std::size_t size) = 0;
};
std::unique_ptr<InputFile> OpenForReading(const std::string& path);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Creates or replaces the file with these bytes; false when that fails.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Appends bytes to a file; when it cannot be opened for appending it is created anew.
// False when neither works or the write fails.
bool AppendToFile(const std::string& path, const std::string& bytes);

bool FileExists(const std::string& path);       // an existing file, not a folder
bool DirectoryExists(const std::string& path);  // an existing folder
bool CreateDirectory(const std::string& path);  // one level; false when it fails
// Size in bytes; nothing when the file cannot be opened.
std::optional<std::int64_t> FileSize(const std::string& path);
// Last-write time as seconds since the epoch (UTC); nothing when unknown.
std::optional<std::int64_t> FileWriteTime(const std::string& path);
bool SetFileWriteTime(const std::string& path, std::int64_t utcSeconds);
// The path resolved against the current folder.
std::string FullPath(const std::string& path);
std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

// ---- Known folders and environment ------------------------------------------------

std::string WindowsDirectory();
std::string SystemDirectory();
std::string TempPath();                // the system's temp folder, with a trailing separator
std::string DocumentsDirectory();      // empty when the shell gives none
std::string LocalAppDataDirectory();   // empty when the shell gives none
std::string ProgramPath();             // full path of the running program's executable
std::optional<std::string> Environment(const std::string& name);

// ---- Version resources, archives --------------------------------------------------

struct FixedFileVersion {
  std::uint32_t fileVersionMS = 0;
  std::uint32_t fileVersionLS = 0;
};
// The fixed root block of the file's version resource, when it has one whose signature
// is 0xFEEF04BD.
std::optional<FixedFileVersion> ReadFileVersion(const std::string& path);

// Extracts every entry of a Microsoft Cabinet into `target` joined with the entry's
// stored name exactly as the engine's cabinet rules say; 0 on success, -1 on failure.
int ExtractCabinet(const std::string& cabinet, const std::string& target);
// LZ (SZDD) expansion, as the system's LZ library does it.
// The expanded name that an SZDD file records in its header (the kept last letter
// replaces the "_" of the compressed name); the path unchanged for a file that is not
// compressed; nothing when the file cannot be opened.
std::optional<std::string> LzExpandedName(const std::string& path);
// Writes the expanded content of `source` to `target` (created or replaced); false when
// either cannot be opened or the data is damaged. A file that is not compressed is copied.
bool LzExpand(const std::string& source, const std::string& target);

// ---- System probes ------------------------------------------------------------------

struct OsVersion {
  unsigned major = 0;
  unsigned minor = 0;
};
OsVersion GetOsVersion();
bool HasVistaApi();
enum class RegistryRoot { CurrentUser, LocalMachine };
// Whether a key opens (without creating it) with all access rights.
bool RegistryKeyOpens(RegistryRoot root, const std::string& subKey);
// A text value of a key opened with all access rights: nothing when the key does not
// open, an empty text when the key opens but has no such value.
std::optional<std::string> RegistryReadStringAllAccess(RegistryRoot root, const std::string& subKey,
                                                       const std::string& value);
// The compiler that built this program, name and version.
std::string CompilerName();

// ---- Locale and time ----------------------------------------------------------------

// The user's date and time separators from the regional settings.
char UserDateSeparator();
char UserTimeSeparator();
// Local time now, broken down.
std::tm LocalNow();
// Converts a local broken-down time to seconds since the epoch (UTC) and back.
std::int64_t LocalToUtc(const std::tm& local);
std::tm UtcToLocal(std::int64_t utcSeconds);

// ---- Errors ---------------------------------------------------------------------------

// The calling thread's last error of the Internet library or the system.
std::uint32_t LastError();
void SetLastError(std::uint32_t code);
// The Internet library's text for a code; empty when it has none.
std::string InternetErrorText(std::uint32_t code);
// The server's last response text (for the extended-error code); empty when none.
std::string InternetLastResponse();
constexpr std::uint32_t kInternetExtendedError = 12003;

}  // namespace lf::platform
