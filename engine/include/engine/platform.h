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
#include <string_view>
#include <vector>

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

// A file opened for writing; Close reports whether everything reached the disk.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool Write(const void* data, std::size_t size) = 0;
  virtual bool Close() = 0;
};
// Creates (or truncates) a file for writing.
std::unique_ptr<OutputFile> CreateForWriting(const std::string& path);
// Creates a new, uniquely named, empty file in `folder` whose name starts with `prefix`
// (as the system names temporary files, e.g. UPD1A2B.tmp); its full path, or nothing.
std::optional<std::string> CreateTempFile(const std::string& folder, const std::string& prefix);
bool DeleteFile(const std::string& path);
// Renames a file; fails when the target exists.
bool MoveFile(const std::string& from, const std::string& to);
// Renames a file over an existing one in one step, the data written through to the disk
// first; the target is either the old file or the new one, never missing or partial.
bool MoveFileReplacing(const std::string& from, const std::string& to);
// Clears the read-only and hidden attributes (natively: makes the file writable).
bool ClearReadOnlyHidden(const std::string& path);
// A directory that is a reparse point (a junction), and its removal.
bool IsReparsePointDirectory(const std::string& path);
bool RemoveDirectory(const std::string& path);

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
// The user's short date pattern from the regional settings, with d, M and y fields
// ("yyyy/M/d", "dd/MM/yyyy" ...).
std::string UserShortDateFormat();
// Local time now, broken down.
std::tm LocalNow();
// Converts a local broken-down time to seconds since the epoch (UTC) and back.
std::int64_t LocalToUtc(const std::tm& local);
std::tm UtcToLocal(std::int64_t utcSeconds);

// ---- Registry (natively: a small file-backed store) ---------------------------------

// A text value under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; the key is opened and
// created when missing. Nothing when the key cannot be opened or the value is absent.
std::optional<std::string> RegistryGetString(RegistryRoot root, const std::string& key, const std::string& name);
bool RegistrySetString(RegistryRoot root, const std::string& key, const std::string& name, const std::string& value);

// ---- Shell and processes -------------------------------------------------------------

// Opens a file, program or address through the shell with a verb ("open"), parameters
// and no working folder; the shell's result (above 32 means success).
int ShellOpen(const std::string& file, const std::string& parameters, const std::string& verb, bool showNormal);
// Starts a command line in the system's 8-bit code page, not waiting; false when it
// could not be started.
bool StartCommandLine(const std::string& commandLine);
// Starts a command line (no command shell) in the current folder and waits for it
// without a time limit; its exit code, or nothing when it could not be started.
std::optional<std::uint32_t> RunAndWait(const std::string& commandLine, bool showWindow);
std::uint32_t CurrentProcessId();

// ---- Embedded resources ----------------------------------------------------------------

// The bytes of an RCDATA resource of the running program; nothing when it carries none.
std::optional<std::string> ProgramResource(const std::string& name);

// ---- The Internet library ----------------------------------------------------------------

// WinInet's error codes, which the native backend reports too.
constexpr std::uint32_t kErrorTimeout = 12002;
constexpr std::uint32_t kErrorNameNotResolved = 12007;
constexpr std::uint32_t kErrorCannotConnect = 12029;
constexpr std::uint32_t kErrorConnectionReset = 12031;
constexpr std::uint32_t kErrorInvalidUrl = 12005;
constexpr std::uint32_t kErrorUnrecognizedScheme = 12006;
constexpr std::uint32_t kErrorSecureFailure = 12175;
constexpr std::uint32_t kErrorInvalidHandle = 6;

struct SessionOptions {
  std::string agent;
  std::string proxy;          // empty: the system's settings
  std::string proxyUser;      // given to the proxy, never put into a request's address
  std::string proxyPassword;
  int connectTimeoutMs = 0;   // 0: the system's
  int receiveTimeoutMs = 0;   // 0: the system's
  bool ignoreCertErrors = false;
};

// Request flags, as the Internet library names them.
constexpr std::uint32_t kFlagReload = 0x80000000;
constexpr std::uint32_t kFlagNoCacheWrite = 0x04000000;
constexpr std::uint32_t kFlagPragmaNoCache = 0x00000100;
constexpr std::uint32_t kFlagKeepConnection = 0x00400000;
constexpr std::uint32_t kFlagExistingConnect = 0x20000000;
constexpr std::uint32_t kFlagIgnoreCertDateInvalid = 0x00002000;
constexpr std::uint32_t kFlagIgnoreCertCnInvalid = 0x00001000;

// An open request or FTP file: read in chunks until a read gives 0 bytes.
class InternetRequest {
 public:
  virtual ~InternetRequest() = default;
  // HTTP status after redirects; 0 when it cannot be read (FTP).
  virtual std::uint32_t StatusCode() = 0;
  // Content-Length as a 32-bit number; nothing when absent.
  virtual std::optional<std::uint32_t> ContentLength() = 0;
  // Reads up to `size` bytes into buffer. False on a read error (LastError set);
  // true with got = 0 at the end.
  virtual bool Read(void* buffer, std::size_t size, std::size_t& got) = 0;
};

// The handle a fetch is given: an HTTP session, or an FTP connection.
class InternetHandle {
 public:
  virtual ~InternetHandle() = default;
};

class FtpConnection : public InternetHandle {
 public:
  virtual bool SetCurrentDirectory(const std::string& folder) = 0;
  // The size of a file in the current folder from a directory listing; nothing when
  // the file is not listed.
  virtual std::optional<std::uint64_t> FindFileSize(const std::string& name) = 0;
  // Opens a file of the current folder for a binary read; null with LastError set.
  virtual std::unique_ptr<InternetRequest> OpenFile(const std::string& name) = 0;
};

class InternetSession : public InternetHandle {
 public:
  // Opens an HTTP, HTTPS or FTP address with extra request headers ("Name: value\r\n"
  // lines) and request flags; redirects are followed. Null with LastError set when the
  // request cannot be opened (unknown host, refused, time-out, bad address).
  virtual std::unique_ptr<InternetRequest> OpenUrl(const std::string& url, const std::string& headers,
                                                   std::uint32_t flags) = 0;
  // Connects to an FTP host; user and password empty for an anonymous login. Null with
  // LastError set on failure.
  virtual std::unique_ptr<FtpConnection> ConnectFtp(const std::string& host, int port, const std::string& user,
                                                    const std::string& password, bool passive) = 0;
  // Posts a form-encoded body to http://server:80 + path; the response body, or
  // nothing when no connection (first) or no request (second) could be made.
  enum class PostFailure { None, Connect, Request };
  virtual PostFailure Post(const std::string& server, const std::string& path, const std::string& body,
                           std::string& response) = 0;
};

// Opens an Internet session; null with LastError set when it cannot be opened.
std::unique_ptr<InternetSession> OpenInternetSession(const SessionOptions& options);

// The dial-up functions of the Internet library, loaded by name for every call; each
// answers -1 when the library or the function cannot be found, else its own result
// (non-zero for success). Natively the connection is always there and dialling does
// nothing.
int InternetGetConnectedState(std::uint32_t& flags);
int InternetAutodial(std::uint32_t flags);
int InternetAutodialHangup();

// ---- Signatures: ECDSA over the curve P-256 with SHA-256 ------------------------------
// (the system's cryptography on Windows, OpenSSL natively: both verify the same bytes)

struct P256KeyPair {
  std::string privateScalar;  // 32 bytes, big-endian
  std::string publicPoint;    // 65 bytes: 0x04, X, Y
};
std::optional<P256KeyPair> GenerateP256KeyPair();
// The signature of `data` as r and s, 32 bytes each; nothing when the key is unusable.
std::optional<std::string> SignP256(const P256KeyPair& key, std::string_view data);
// Whether `signature` (r and s) is the key's signature of `data`.
bool VerifyP256(std::string_view publicPoint, std::string_view data, std::string_view signature);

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
