// Known folders, probes, locale and errors on Windows.
#include <windows.h>
#include <shlobj.h>
#include <wininet.h>

#include "common/text.h"
#include "common/win32.h"
#include "engine/platform.h"

namespace lf::platform {
namespace {

// Empty string when the shell cannot resolve the folder.
std::string ShellFolder(int csidl) {
  wchar_t buf[MAX_PATH];
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return Narrow(buf);
}

// Any root other than LocalMachine maps to the current user.
HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Registry paths are written with a leading "\" in places; the API wants none.
std::wstring SubKey(const std::string& subKey) {
  // Strips every leading backslash: "\\Software\\X" becomes "Software\\X".
  std::string s = subKey;
  while (!s.empty() && s.front() == '\\') s.erase(0, 1);
  return Widen(s);
}

}  // namespace

std::string WindowsDirectory() {
  wchar_t buf[MAX_PATH];
  const UINT n = ::GetWindowsDirectoryW(buf, MAX_PATH);
  // The count excludes the zero; 0 is a failure, and a count of MAX_PATH or more is the size
  // needed rather than text, so both give an empty string.
  return n > 0 && n < MAX_PATH ? Narrow(std::wstring_view(buf, n)) : std::string();
}

std::string SystemDirectory() {
  wchar_t buf[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(buf, MAX_PATH);
  return n > 0 && n < MAX_PATH ? Narrow(std::wstring_view(buf, n)) : std::string();
}

std::string TempPath() {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH, buf);
  // 0 is a failure and a count above MAX_PATH is the size needed rather than text; both give an
  // empty string.
  return n > 0 && n <= MAX_PATH ? Narrow(std::wstring_view(buf, n)) : std::string();
}

std::string DocumentsDirectory() { return ShellFolder(CSIDL_PERSONAL); }
std::string LocalAppDataDirectory() { return ShellFolder(CSIDL_LOCAL_APPDATA); }

std::string ProgramPath() {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  // The count excludes the zero, and a failure (0) yields an empty string.
  return Narrow(std::wstring_view(buf, n));
}

std::optional<std::string> Environment(const std::string& name) {
  const std::wstring wname = Widen(name);
  // The call with no buffer returns the size needed including the zero, and 0 when the variable is
  // not set.
  const DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  // The second call returns the characters copied without the zero, so this drops the trailing
  // terminator.
  value.resize(got);
  return Narrow(value);
}

// When RtlGetVersion cannot be found or fails, the OsVersion defaults are returned unchanged.
OsVersion GetOsVersion() {
  // GetVersionEx answers what the manifest allows; RtlGetVersion tells the truth.
  OsVersion v;
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
    if (auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
        fn && fn(&info) == 0) {
      v.major = info.dwMajorVersion;
      v.minor = info.dwMinorVersion;
    }
  }
  return v;
}

// GetLocaleInfoEx is only exported by kernel32 from Vista on; kernel32 is already loaded, so
// nothing new is loaded here.
bool HasVistaApi() {
  HMODULE kernel = ::GetModuleHandleW(L"kernel32");
  return kernel && ::GetProcAddress(kernel, "GetLocaleInfoEx") != nullptr;
}

bool RegistryKeyOpens(RegistryRoot root, const std::string& subKey) {
  win::RegKey key;
  // Full access is requested, so a key that exists but refuses write access reports false; the key
  // closes when it leaves scope.
  return ::RegOpenKeyExW(RootKey(root), SubKey(subKey).c_str(), 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS;
}

// nullopt only when the key will not open; a missing value, a non-string type or a failed read
// gives an empty string instead, so callers can tell the two apart.
std::optional<std::string> RegistryReadStringAllAccess(RegistryRoot root, const std::string& subKey,
                                                       const std::string& value) {
  win::RegKey key;
  if (::RegOpenKeyExW(RootKey(root), SubKey(subKey).c_str(), 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS)
    return std::nullopt;
  const std::wstring name = Widen(value);
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::string();
  // Bytes become characters, plus one so stored text without a terminator still ends in zero: 10
  // bytes gives 5 + 1 = 6 characters.
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) !=
      ERROR_SUCCESS)
    return std::string();
  // Cuts at the first zero, dropping the terminator and anything after it.
  buf.resize(wcsnlen(buf.c_str(), buf.size()));
  return Narrow(buf);
}

// Chosen at compile time; Clang is tested first because it also defines __GNUC__, and clang-cl
// also defines _MSC_VER.
std::string CompilerName() {
#if defined(__clang__)
  return "Clang " __clang_version__;
#elif defined(__GNUC__)
  return "MinGW-w64 GCC " __VERSION__;
#elif defined(_MSC_VER)
  // _MSC_VER is a number, so 1930 gives "MSVC 1930".
  return "MSVC " + std::to_string(_MSC_VER);
#else
  return "unknown compiler";
#endif
}

namespace {
char LocaleChar(LCTYPE type, char fallback) {
  wchar_t buf[8];
  // A result above 1 means at least one character besides the zero; only an ASCII first character
  // is used, so a separator of "." gives '.', while a non-ASCII one gives the fallback.
  if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, 8) > 1 && buf[0] < 0x80) return static_cast<char>(buf[0]);
  return fallback;
}
}  // namespace

char UserDateSeparator() { return LocaleChar(LOCALE_SDATE, '/'); }
char UserTimeSeparator() { return LocaleChar(LOCALE_STIME, ':'); }

// Fields that SYSTEMTIME lacks, such as tm_yday and tm_isdst, stay zero.
std::tm LocalNow() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  std::tm t{};
  // tm counts years from 1900 and months from 0, so month 1 becomes tm_mon 0.
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  t.tm_wday = st.wDayOfWeek;
  return t;
}

std::int64_t LocalToUtc(const std::tm& local) {
  // tm_wday is not read; SystemTimeToFileTime rejects out-of-range fields, and the function then
  // returns 0.
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(local.tm_year + 1900);
  st.wMonth = static_cast<WORD>(local.tm_mon + 1);
  st.wDay = static_cast<WORD>(local.tm_mday);
  st.wHour = static_cast<WORD>(local.tm_hour);
  st.wMinute = static_cast<WORD>(local.tm_min);
  st.wSecond = static_cast<WORD>(local.tm_sec);
  FILETIME localFt, utcFt;
  if (!::SystemTimeToFileTime(&st, &localFt) || !::LocalFileTimeToFileTime(&localFt, &utcFt)) return 0;
  const std::int64_t ticks = (static_cast<std::int64_t>(utcFt.dwHighDateTime) << 32) | utcFt.dwLowDateTime;
  // FILETIME counts 100-nanosecond ticks since 1601; dividing by 10,000,000 gives seconds, and
  // 11644473600 seconds separate 1601 from 1970, giving Unix time.
  return ticks / 10000000 - 11644473600LL;
}

std::tm UtcToLocal(std::int64_t utcSeconds) {
  // The reverse of LocalToUtc: Unix seconds go back to 1601-based ticks.
  const std::uint64_t ticks = static_cast<std::uint64_t>(utcSeconds + 11644473600LL) * 10000000ULL;
  FILETIME utcFt{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  FILETIME localFt;
  SYSTEMTIME st{};
  std::tm t{};
  // If either conversion fails, an all-zero tm is returned.
  if (::FileTimeToLocalFileTime(&utcFt, &localFt) && ::FileTimeToSystemTime(&localFt, &st)) {
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
  }
  return t;
}

std::uint32_t LastError() { return ::GetLastError(); }
void SetLastError(std::uint32_t code) { ::SetLastError(code); }

std::string InternetErrorText(std::uint32_t code) {
  // Only the Internet library's own message table, not the system's.
  HMODULE wininet = ::GetModuleHandleW(L"wininet.dll");
  if (!wininet) return {};
  wchar_t buf[2050];
  // Inserts are ignored because no arguments are supplied; n is the number of characters written,
  // and 0 gives an empty string.
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, wininet, code,
                                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, 2050, nullptr);
  return Narrow(std::wstring_view(buf, n));
}

std::string InternetLastResponse() {
  DWORD error = 0;
  DWORD length = 0;
  ::InternetGetLastResponseInfoW(&error, nullptr, &length);
  if (length == 0) return {};
  // The first call only measured the text; the copy is capped at 2050 characters, plus one for the
  // zero.
  std::wstring buf(std::min<DWORD>(length, 2050) + 1, L'\0');
  length = static_cast<DWORD>(buf.size());
  if (!::InternetGetLastResponseInfoW(&error, buf.data(), &length)) return {};
  // After the call, length counts the characters copied; the cap keeps the string within the text
  // part of the buffer.
  buf.resize(std::min<std::size_t>(length, 2050));
  return Narrow(buf);
}

}  // namespace lf::platform
