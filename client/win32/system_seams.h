// The client core's system seams on Windows: the registry (HKEY_LOCAL_MACHINE read in
// the 32-bit view), files, the environment, timers on the user-interface thread, the
// whiteboard program's window channel and program starts through the shell.
#pragma once

#include <windows.h>

#include <map>
#include <memory>

#include "client/seams.h"

namespace lf::client::win32 {

class Win32Registry final : public Registry {
 public:
  Read ReadMachineString(const std::string& key, const std::string& name) override;
  bool WriteUserString(const std::string& key, const std::string& name, const std::string& value) override;
  bool WriteUserDword(const std::string& key, const std::string& name, std::uint32_t value) override;
};

class Win32FileSystem final : public FileSystem {
 public:
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  bool CreateDirectory(const std::string& path) override;
  std::optional<std::string> ReadFile(const std::string& path) override;
  bool WriteFile(const std::string& path, const std::string& bytes) override;
};

class Win32Environment final : public Environment {
 public:
  std::optional<std::string> Get(const std::string& name) override;
  std::string ProgramPath() override;
  PathStyle Style() override { return PathStyle::Windows; }
};

// Timers of the thread that made this object, through a hidden message window.
class Win32Timers final : public Timers {
 public:
  Win32Timers();
  ~Win32Timers() override;
  Win32Timers(const Win32Timers&) = delete;
  Win32Timers& operator=(const Win32Timers&) = delete;
  std::unique_ptr<Timer> CreateTimer(int intervalMs, std::function<void()> onTimer) override;

 private:
  class Win32Timer;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  UINT_PTR nextId_ = 1;
  std::map<UINT_PTR, std::function<void()>> handlers_;
};

class Win32WhiteboardChannel final : public WhiteboardChannel {
 public:
  WindowHandle FindWindowOfClass(const std::string& windowClass) override;
  SendResult SendTextMessage(WindowHandle window, unsigned message, const std::string& text, int timeoutMs) override;
};

class ShellProgramStarter final : public ProgramStarter {
 public:
  void Start(const ProgramStart& start) override;
};

}  // namespace lf::client::win32
