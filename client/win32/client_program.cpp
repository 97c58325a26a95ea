#include "client_program.h"

#include <commctrl.h>
#include <ole2.h>

#include <exception>

#include "client/client_app.h"
#include "client/update_check.h"
#include "client/utils.h"
#include "client/texts.h"
#include "client_windows.h"
#include "common/text.h"
#include "page_bridge.h"
#include "system_seams.h"

namespace lf::client::win32 {

namespace {

// COM and OLE for the life of the user-interface thread (a single-threaded apartment).
struct OleScope {
  OleScope() : ok(SUCCEEDED(::OleInitialize(nullptr))) {}
  ~OleScope() {
    if (ok) ::OleUninitialize();
  }
  bool ok;
};

void ShowError(const std::string& text) {
  ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(texts::kAppTitle).c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace

int RunClientProgram(const wchar_t* commandLine) {
  // One copy per logon session: the mutex is held until the process ends.
  ::CreateMutexW(nullptr, TRUE, Widen(kSingleInstanceMutex).c_str());
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    Win32Host host;
    ClientApp::ShowAlreadyRunning(host);
    return 0;
  }

  OleScope ole;
  const ServerSwitch server = ParseServerSwitch(commandLine);
  if (server == ServerSwitch::RegServer || server == ServerSwitch::UnregServer ||
      server == ServerSwitch::RegServerPerUser || server == ServerSwitch::UnregServerPerUser) {
    const std::string failed = RunRegistration(server);
    if (!failed.empty()) {
      ShowError(failed);
      return 1;
    }
    return 0;
  }

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  Win32Registry registry;
  Win32FileSystem files;
  Win32Environment environment;
  Win32Timers timers;
  Win32WhiteboardChannel whiteboard;
  ShellProgramStarter starter;
  const BuildSettings settings = LoadBuildSettings(BuildSettings::BuiltIn(), files, environment);
  EngineUpdateCheck updateCheck(settings.UpdateURL);
  const Seams seams{registry, files, environment, timers, whiteboard, starter, updateCheck};

  Win32Host host;
  ClientApp app(host, seams, settings);
  SetBridgeClient(&app);
  const BridgeClassObject classObject;  // page bridges for COM, for the life of the process

  host.CreateMain(app);
  try {
    app.Main().FormCreate();
  } catch (const std::exception& e) {
    // The start sequence ends at the failing step; the main window still opens.
    ShowError(e.what());
  }
  host.CreateShareWindow();
  if (!app.TerminateRequested()) host.ShowMainMaximised();
  const int code = host.Run();
  SetBridgeClient(nullptr);
  return code;
}

}  // namespace lf::client::win32
