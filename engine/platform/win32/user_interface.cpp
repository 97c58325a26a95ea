// The engine's default user interface on Windows: message boxes and dialogs.
#include <windows.h>

#include "common/text.h"
#include "engine/user_interface.h"

namespace lf {
namespace {

class WindowsUserInterface final : public UserInterface {
 public:
  void ShowError(const std::string& text) override {
    ::MessageBoxW(::GetActiveWindow(), Widen(text).c_str(), nullptr, MB_OK | MB_ICONERROR | MB_TASKMODAL);
  }

  void ProcessMessages() override {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
};

}  // namespace

UserInterface& DefaultUserInterface() {
  static WindowsUserInterface ui;
  return ui;
}

}  // namespace lf
