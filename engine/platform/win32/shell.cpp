// Registry values, the shell, processes, embedded resources and the dial-up functions
// on Windows.
#include "windows_headers.h"  // first: the seam's names must not be renamed

#include <shellapi.h>

#include <algorithm>

#include "common/text.h"
#include "common/win32.h"
#include "engine/platform.h"

namespace lf::platform {
namespace {

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The update state's key, opened with all access rights and created when missing. The
// programs read the registry in its 32-bit view; both builds use it so they agree.
win::RegKey OpenOrCreate(RegistryRoot root, const std::string& key) {
  std::string sub = key;
  while (!sub.empty() && sub.front() == '\\') sub.erase(0, 1);
  win::RegKey k;
  if (::RegCreateKeyExW(RootKey(root), Widen(sub).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, k.put(), nullptr) != ERROR_SUCCESS)
    return {};
  return k;
}

// Looks a function of wininet.dll up by name, calls it and releases the library again;
// -1 when either cannot be found.
template <typename Fn, typename... Args>
int CallWininet(const char* name, Args... args) {
  win::Library lib(::LoadLibraryW(L"wininet.dll"));
  if (!lib) return -1;
  const auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(lib.get(), name)));
  if (!fn) return -1;
  return fn(args...);
}

}  // namespace

std::optional<std::string> RegistryGetString(RegistryRoot root, const std::string& key, const std::string& name) {
  const win::RegKey k = OpenOrCreate(root, key);
  if (!k) return std::nullopt;
  const std::wstring value = Widen(name);
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExW(k.get(), value.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(k.get(), value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The stored text may or may not carry its terminating zero.
  buf.resize(wcsnlen(buf.c_str(), std::min<std::size_t>(buf.size(), size / sizeof(wchar_t))));
  return Narrow(buf);
}

bool RegistrySetString(RegistryRoot root, const std::string& key, const std::string& name, const std::string& value) {
  const win::RegKey k = OpenOrCreate(root, key);
  if (!k) return false;
  const std::wstring text = Widen(value);
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(k.get(), Widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          bytes) == ERROR_SUCCESS;
}

int ShellOpen(const std::string& file, const std::string& parameters, const std::string& verb, bool showNormal) {
  const std::wstring wfile = Widen(file);
  const std::wstring wparams = Widen(parameters);
  const std::wstring wverb = Widen(verb);
  const HINSTANCE result =
      ::ShellExecuteW(nullptr, wverb.empty() ? nullptr : wverb.c_str(), wfile.c_str(),
                      wparams.empty() ? nullptr : wparams.c_str(), nullptr, showNormal ? SW_SHOWNORMAL : SW_SHOWDEFAULT);
  // The shell answers an error code or a number above 32 in the place of an instance.
  return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

bool StartCommandLine(const std::string& commandLine) {
  // As WinExec does it: the line in the system's 8-bit code page, a normal window, no
  // waiting.
  std::string line = Utf8ToAnsi(commandLine);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

std::optional<std::uint32_t> RunAndWait(const std::string& commandLine, bool showWindow) {
  std::wstring line = Widen(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showWindow ? SW_SHOW : SW_HIDE);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &info))
    return std::nullopt;
  const win::UniqueHandle process(info.hProcess);
  const win::UniqueHandle thread(info.hThread);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) return std::nullopt;
  return code;
}

std::uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

std::optional<std::string> ProgramResource(const std::string& name) {
  const HMODULE self = ::GetModuleHandleW(nullptr);
  const HRSRC found = ::FindResourceW(self, Widen(name).c_str(), RT_RCDATA);
  if (!found) return std::nullopt;
  const HGLOBAL loaded = ::LoadResource(self, found);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (!bytes) return std::nullopt;
  return std::string(static_cast<const char*>(bytes), ::SizeofResource(self, found));
}

int InternetGetConnectedState(std::uint32_t& flags) {
  DWORD state = 0;
  const int result = CallWininet<BOOL(WINAPI*)(DWORD*, DWORD)>("InternetGetConnectedState", &state, DWORD{0});
  flags = state;
  return result;
}

int InternetAutodial(std::uint32_t flags) {
  return CallWininet<BOOL(WINAPI*)(DWORD, HWND)>("InternetAutodial", static_cast<DWORD>(flags), HWND{nullptr});
}

int InternetAutodialHangup() { return CallWininet<BOOL(WINAPI*)(DWORD)>("InternetAutodialHangup", DWORD{0}); }

}  // namespace lf::platform
