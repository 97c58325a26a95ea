/*
 * Implements the client core's system interfaces on Windows, either by direct Win32 calls or by
 * forwarding to the platform layer. Registry reads come from HKEY_LOCAL_MACHINE's 32-bit view, and
 * writes go to HKEY_CURRENT_USER. Timers share one hidden message-only window; its WM_TIMER
 * messages look up callbacks by timer id in a map owned by the Win32Timers object, so each
 * Win32Timer must be destroyed before its owner and used on the thread that made it. The
 * whiteboard channel finds a window by class and sends it a message with a timeout, and program
 * starts go through ShellExecuteW.
 */
#include "system_seams.h"

#include <shellapi.h>

#include "common/text.h"
#include "common/win32.h"
#include "engine/platform.h"

namespace lf::client::win32 {

// ---- Registry ---------------------------------------------------------------------------

Registry::Read Win32Registry::ReadMachineString(const std::string& key, const std::string& name) {
  Read read;
  win::RegKey k;
  // The 32-bit view in both builds: the whiteboard program's install keys are those a
  // 32-bit installer writes.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Widen(key).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, k.put()) !=
      ERROR_SUCCESS)
    return read;
  // keyOpened is reported apart from the value, so a caller can tell a missing key from a missing
  // value.
  read.keyOpened = true;
  const std::wstring valueName = Widen(name);
  DWORD type = 0;
  DWORD size = 0;
  // The first query only measures the size. A value that is not a string type returns with the key
  // opened and no value.
  if (::RegQueryValueExW(k.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return read;
  // One extra character leaves room for a value stored without its terminator. The second query
  // writes back the byte count it actually copied.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(k.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS)
    return read;
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  read.value = Narrow(value);
  return read;
}

namespace {

bool WriteUserValue(const std::string& key, const std::string& name, DWORD type, const void* data, DWORD size) {
  win::RegKey k;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, Widen(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, k.put(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  return ::RegSetValueExW(k.get(), Widen(name).c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
         ERROR_SUCCESS;
}

}  // namespace

bool Win32Registry::WriteUserString(const std::string& key, const std::string& name, const std::string& value) {
  const std::wstring wide = Widen(value);
  // The size includes the terminator, so "ab" is written as 6 bytes.
  return WriteUserValue(key, name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

bool Win32Registry::WriteUserDword(const std::string& key, const std::string& name, std::uint32_t value) {
  const DWORD data = value;
  return WriteUserValue(key, name, REG_DWORD, &data, sizeof data);
}

// ---- Files and environment ------------------------------------------------------------

bool Win32FileSystem::FileExists(const std::string& path) { return platform::FileExists(path); }
bool Win32FileSystem::DirectoryExists(const std::string& path) { return platform::DirectoryExists(path); }
bool Win32FileSystem::CreateDirectory(const std::string& path) {
  // Creates one level only. It fails when the parent is missing or the directory already exists.
  return ::CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
}
std::optional<std::string> Win32FileSystem::ReadFile(const std::string& path) { return platform::ReadWholeFile(path); }
bool Win32FileSystem::WriteFile(const std::string& path, const std::string& bytes) {
  return platform::WriteWholeFile(path, bytes);
}

std::optional<std::string> Win32Environment::Get(const std::string& name) { return platform::Environment(name); }
std::string Win32Environment::ProgramPath() { return platform::ProgramPath(); }

// ---- Timers -------------------------------------------------------------------------------

class Win32Timers::Win32Timer final : public Timer {
 public:
  // Created stopped; nothing fires until Start.
  Win32Timer(Win32Timers& owner, UINT_PTR id, int intervalMs) : owner_(owner), id_(id), interval_(intervalMs) {}
  ~Win32Timer() override {
    Stop();
    // Erasing the handler means a WM_TIMER that arrives after destruction finds no callback.
    owner_.handlers_.erase(id_);
  }
  void Start() override {
    // Calling Start again with the same id restarts the interval. enabled_ records whether
    // SetTimer succeeded.
    enabled_ = ::SetTimer(owner_.window_, id_, static_cast<UINT>(interval_), nullptr) != 0;
  }
  void Stop() override {
    if (enabled_) ::KillTimer(owner_.window_, id_);
    enabled_ = false;
  }
  bool Enabled() const override { return enabled_; }

 private:
  Win32Timers& owner_;
  UINT_PTR id_;
  int interval_;
  bool enabled_ = false;
};

Win32Timers::Win32Timers() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"LFClientTimers";
  ::RegisterClassW(&wc);
  // HWND_MESSAGE makes a window that only receives messages and is never shown. Its this pointer,
  // stored in GWLP_USERDATA, lets the static WindowProc find the object.
  window_ = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Timers::~Win32Timers() {
  if (window_) ::DestroyWindow(window_);
}

std::unique_ptr<Timer> Win32Timers::CreateTimer(int intervalMs, std::function<void()> onTimer) {
  // Ids count up from 1 and are never reused, so each timer has its own map entry.
  const UINT_PTR id = nextId_++;
  handlers_[id] = std::move(onTimer);
  return std::make_unique<Win32Timer>(*this, id, intervalMs);
}

LRESULT CALLBACK Win32Timers::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    auto* self = reinterpret_cast<Win32Timers*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
      const auto found = self->handlers_.find(wParam);
      if (found != self->handlers_.end()) {
        const auto handler = found->second;  // the handler may destroy its timer
        try {
          // Exceptions are swallowed so that none unwinds through the window procedure into the
          // message loop.
          handler();
        } catch (...) {
        }
      }
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// ---- Whiteboard program and program starts ---------------------------------------------

WhiteboardChannel::WindowHandle Win32WhiteboardChannel::FindWindowOfClass(const std::string& windowClass) {
  // A null handle means no top-level window has this class.
  return reinterpret_cast<WindowHandle>(::FindWindowW(Widen(windowClass).c_str(), nullptr));
}

WhiteboardChannel::SendResult Win32WhiteboardChannel::SendTextMessage(WindowHandle window, unsigned message,
                                                                      const std::string& text, int timeoutMs) {
  // lParam points at our own copy of the text; another process cannot read it, the
  // registry value carries the text.
  const std::wstring copy = Widen(text);
  DWORD_PTR answer = 0;
  ::SetLastError(0);
  const LRESULT sent =
      ::SendMessageTimeoutW(reinterpret_cast<HWND>(window), message, 0, reinterpret_cast<LPARAM>(copy.c_str()),
                            SMTO_NORMAL, static_cast<UINT>(timeoutMs), &answer);
  // Any nonzero return means the window processed the message; the answer it gave is not used.
  if (sent != 0) return SendResult::Handled;
  return ::GetLastError() == ERROR_TIMEOUT ? SendResult::TimedOut : SendResult::Failed;
}

void ShellProgramStarter::Start(const ProgramStart& start) {
  const std::wstring file = Widen(start.file);
  const std::wstring parameters = Widen(start.parameters);
  const std::wstring directory = Widen(start.directory);
  ::ShellExecuteW(nullptr, L"open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                  directory.empty() ? nullptr : directory.c_str(), start.showNormal ? SW_SHOWNORMAL : SW_SHOW);
}

}  // namespace lf::client::win32
