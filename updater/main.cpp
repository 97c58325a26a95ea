// 岚峰教学云平台升级程序 (updater): runs the update wizard once against the update server
// and ends when the wizard's window closes.
#ifdef _WIN32
#include <windows.h>

#include <exception>
#include <string>

#include "common/text.h"
#include "engine/platform.h"
#include "win32/main_form.h"
#include "win32/wizard_window.h"

// Entry point of the Windows build: the wizard runs inside FormCreate, so the program ends once
// the wizard's window has closed and Execute has returned.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::string program = lf::platform::ProgramPath();
  const std::string folder = program.substr(0, program.find_last_of("\\/") == std::string::npos
                                                   ? 0
                                                   : program.find_last_of("\\/"));
  try {
    // The folder is where the constructor looks for the site file that may replace the built-in
    // update address.
    lf::updater::TForm1 Form1(folder, lf::updater::win32::WizardWindowFactory(lf::updater::kApplicationTitle));
    Form1.FormCreate();
  } catch (const std::exception& e) {
    ::MessageBoxW(nullptr, lf::Widen(e.what()).c_str(), lf::Widen(lf::updater::kApplicationTitle).c_str(),
                  MB_OK | MB_ICONERROR);
    // Any std::exception from setup or from the run ends in an error box with the application's
    // title and exit code 1.
    return 1;
  }
  return 0;
}
#else
#include <cstdio>

int main() {
  // Non-Windows builds only print this line and succeed.
  std::puts("updater: a Windows program; this native build only checks that it compiles.");
  return 0;
}
#endif
