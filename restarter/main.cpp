// 升级重启助手 (restarter): started by the update engine after an update, it waits for
// the updating program to end, puts the application's new components in place as one
// transaction and starts the application again. It has no window of its own.
#ifdef _WIN32
#include <windows.h>

#include <string>

#include "common/text.h"
#include "engine/platform.h"
#include "restart_command_line.h"
#include "restart_run.h"
#include "win32_system.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::string commandLine = lf::Narrow(::GetCommandLineW());
  lf::restarter::Win32RestartSystem system(lf::restarter::UpdateLogPath());
  lf::restarter::RestartSettings settings;
  settings.componentDigests = lf::restarter::ComponentDigests();
#ifdef LF_RESTARTER_TEST_HOOKS
  // Test builds only: stop dead after a named step, as a killed helper would, and a
  // shorter wait for the updating program.
  if (const auto stop = lf::platform::Environment("LF_RESTARTER_STOP_AT"); stop && !stop->empty()) {
    settings.checkpoint = [step = *stop](const std::string& reached) {
      if (reached == step) ::TerminateProcess(::GetCurrentProcess(), 99);
    };
  }
  if (const auto wait = lf::platform::Environment("LF_RESTARTER_WAIT_MS"); wait && !wait->empty())
    settings.processWaitMs = std::stoi(*wait);
#endif
  return lf::restarter::RunRestart(system, lf::restarter::SkipProgramName(commandLine), settings);
}
#else
#include <cstdio>

int main() {
  std::puts("restarter: a Windows program; natively only its core is built and tested.");
  return 0;
}
#endif
