// The client's windows on Windows: TFrmLogin, TFrmMain, TFrmBrowser around the Internet
// Explorer control, TFrmsysSet and TFrmShare, and the host that creates them, runs their
// modal loops and ends the program. Every decision is the core's; these windows forward
// events to it and do what it says.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client_app.h"
#include "client/host.h"
#include "ie_browser.h"
#include "title_bar.h"

namespace lf::client::win32 {

// Control and command IDs, stable for tests and tools that drive the windows.
namespace ids {
inline constexpr int kLoginTitle = 1001;
inline constexpr int kLoginSettings = 1002;
inline constexpr int kPopupBack = 2001;
inline constexpr int kPopupForward = 2002;
inline constexpr int kPopupRefresh = 2003;
inline constexpr int kPopupTitle = 2004;
inline constexpr int kPopupShare = 2005;
inline constexpr int kShareSina = 2011;
inline constexpr int kShareRenren = 2012;
inline constexpr int kShareTencent = 2013;
inline constexpr int kSettingsGroup = 3001;
inline constexpr int kSettingsLabel = 3002;
inline constexpr int kSettingsEdit = 3003;
inline constexpr int kSettingsSave = IDOK;
inline constexpr int kSettingsCancel = IDCANCEL;
inline constexpr int kShareTabs = 4001;
}  // namespace ids

// What every client window frame has: its window, its browser control (null for the
// dialogs) and whether it was closed (for modal loops).
class FrameCommon {
 public:
  virtual ~FrameCommon() = default;
  HWND Handle() const { return window_; }
  IeBrowser* Ie() const { return browser_.get(); }
  bool ClosedForModal() const { return closed_; }

 protected:
  HWND window_ = nullptr;
  std::unique_ptr<IeBrowser> browser_;
  bool closed_ = false;
};

// The keyboard-forwarding handler of the window whose handler is in force: true when the
// message was handled and must not be dispatched again.
bool ForwardKeyboard(ClientApp& app, MSG& msg);

// Makes what a window's core reads and drives in place of its browser control (page
// title, links, navigation and history), given the control; the control itself still
// hosts the page, takes new windows and keyboard input. Without one the core works on the
// control directly. Where the control loads no page (Wine has no HTML engine), tests put
// a scripted browser here.
using PageBrowserFactory = std::function<std::unique_ptr<Browser>(IeBrowser& control)>;

class MainFrame;
class ShareFrame;

class Win32Host final : public ClientHost {
 public:
  Win32Host();
  ~Win32Host() override;

  // For the windows created from now on.
  void SetPageBrowserFactory(PageBrowserFactory factory) { pages_ = std::move(factory); }

  // Binds the host to the client and makes the main window (hidden).
  MainFrame& CreateMain(ClientApp& app);
  // A share window, hidden, kept for the life of the program.
  ShareFrame& CreateShareWindow();
  // Shows the main window maximised.
  void ShowMainMaximised();
  // The message loop until the program ends; the exit code.
  int Run();

  LoginView& CreateLoginView(LoginWindow& window) override;
  PopupView& CreatePopupView(PopupWindow& window) override;
  void ShowModal(WindowView& view) override;
  void RunSettingsDialog(SettingsDialog& dialog) override;
  void RunShareWindow(int tab) override;
  MessageResult ShowMessage(WindowView* owner, const std::string& text, const std::string& caption,
                            MessageButtons buttons, MessageIcon icon) override;
  void Terminate() override;

  // A popup's window is gone: its frame goes too.
  void ReleasePopup(FrameCommon& frame);
  HWND MainHandle() const;

 private:
  // Runs messages until `done` or WM_QUIT (which is posted again for the outer loop).
  void ModalLoop(const FrameCommon& frame, HWND dialog);

  ClientApp* app_ = nullptr;
  PageBrowserFactory pages_;
  std::unique_ptr<MainFrame> main_;
  std::vector<std::unique_ptr<FrameCommon>> logins_;
  std::vector<std::unique_ptr<FrameCommon>> popups_;
  std::vector<std::unique_ptr<ShareFrame>> shares_;
};

}  // namespace lf::client::win32
