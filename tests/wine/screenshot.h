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
  // Wine starts a Linux program given by its Linux path, but hands back no process
  // handle for it: wait for the picture to appear instead.
  const char* dirEnv = std::getenv("LF_SCREENSHOTS");
  const std::string dir = dirEnv && *dirEnv ? dirEnv : std::string(LF_TEST_DATA) + "/../build/screenshots";
  const std::string png = dir + "/" + name + ".png";
  const std::string local = "Z:" + png;
  DeleteFileA(local.c_str());
  std::string cmd = "/bin/bash \"" + script + "\" \"" + name + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  for (int i = 0; i < 200; ++i) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(local.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 0) {
      Sleep(200);  // let the writer finish
      return true;
    }
    Sleep(100);
  }
  return false;
#else
  return std::system(("bash \"" + script + "\" \"" + name + "\" >/dev/null").c_str()) == 0;
#endif
}

}  // namespace lf::test
