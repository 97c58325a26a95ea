// Known folders, probes, locale and errors on POSIX systems. Each Windows folder maps to
// its nearest equivalent here (the README lists the mapping).
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/platform.h"
#include "native_path.h"

namespace lf::platform {
namespace {

std::string WithSlash(std::string p) {
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string();
}

thread_local std::uint32_t t_lastError = 0;

}  // namespace

std::string WindowsDirectory() {
  const char* dir = std::getenv("LF_WINDIR");
  return dir && *dir ? dir : "/usr/share";
}

std::string SystemDirectory() {
  const char* dir = std::getenv("LF_SYSDIR");
  return dir && *dir ? dir : "/usr/lib";
}

std::string TempPath() {
  const char* tmp = std::getenv("TMPDIR");
  return WithSlash(tmp && *tmp ? tmp : "/tmp");
}

// The user's documents folder when it exists; without one, files meant for it (the
// update log, RESTART.INI) go to the current folder.
std::string DocumentsDirectory() {
  std::string docs;
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env) {
    docs = env;
  } else if (const std::string home = Home(); !home.empty()) {
    docs = home + "/Documents";
  }
  return !docs.empty() && DirectoryExists(docs) ? docs : std::string();
}

std::string LocalAppDataDirectory() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return data;
  const std::string home = Home();
  return home.empty() ? std::string() : home + "/.local/share";
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

OsVersion GetOsVersion() {
  struct utsname u {};
  OsVersion v;
  if (::uname(&u) == 0) {
    char* end = nullptr;
    v.major = static_cast<unsigned>(std::strtoul(u.release, &end, 10));
    if (end && *end == '.') v.minor = static_cast<unsigned>(std::strtoul(end + 1, nullptr, 10));
  }
  return v;
}

// There is no registry and no Windows API here.
bool HasVistaApi() { return false; }
bool RegistryKeyOpens(RegistryRoot, const std::string&) { return false; }
std::optional<std::string> RegistryReadStringAllAccess(RegistryRoot, const std::string&, const std::string&) {
  return std::nullopt;
}

std::string CompilerName() {
#if defined(__clang__)
  return "Clang " __clang_version__;
#elif defined(__GNUC__)
  return "GCC " __VERSION__;
#elif defined(_MSC_VER)
  return "MSVC " + std::to_string(_MSC_VER);
#else
  return "unknown compiler";
#endif
}

// The engine's own conventions stand in for regional settings here.
char UserDateSeparator() { return '/'; }
char UserTimeSeparator() { return ':'; }
std::string UserShortDateFormat() { return "dd/MM/yyyy"; }

std::tm LocalNow() { return UtcToLocal(static_cast<std::int64_t>(std::time(nullptr))); }

std::int64_t LocalToUtc(const std::tm& local) {
  std::tm copy = local;
  copy.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&copy));
}

std::tm UtcToLocal(std::int64_t utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm out{};
  ::localtime_r(&t, &out);
  return out;
}

std::uint32_t LastError() { return t_lastError; }
void SetLastError(std::uint32_t code) { t_lastError = code; }

}  // namespace lf::platform
