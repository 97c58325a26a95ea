// Tests that show windows call TakeScreenshot so people can look at what users see.
#pragma once

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace lf::test {

// Saves the virtual screen under the run's screenshot folder; true when it worked.
inline bool TakeScreenshot(const std::string& name) {
  const std::string script = std::string(LF_TEST_DATA) + "/wine/screenshot.sh";
#ifdef _WIN32
  // Wine starts a Linux program given by its Linux path.
  std::string cmd = "/bin/bash \"" + script + "\" \"" + name + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code == 0;
#else
  return std::system(("bash \"" + script + "\" \"" + name + "\" >/dev/null").c_str()) == 0;
#endif
}

}  // namespace lf::test
