// The client as a whole: its state, its windows and the rules that join them (the
// current login and popup windows, the keyboard handler in force, the page bridge's
// calls). The window program creates one ClientApp, attaches the main window's view and
// runs Main().FormCreate(); afterwards it passes every window's events to the core.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "client/bridge.h"
#include "client/build_settings.h"
#include "client/client_state.h"
#include "client/host.h"
#include "client/keyboard.h"
#include "client/login_window.h"
#include "client/main_window.h"
#include "client/popup_window.h"
#include "client/seams.h"

namespace lf::client {

inline constexpr const char* kSingleInstanceMutex = "LFCloudApp";

class ClientApp {
 public:
  ClientApp(ClientHost& host, const Seams& seams, BuildSettings settings);
  ~ClientApp();
  ClientApp(const ClientApp&) = delete;
  ClientApp& operator=(const ClientApp&) = delete;

  // A second copy of the program: the message, no owner; the program then ends.
  static void ShowAlreadyRunning(ClientHost& host);

  ClientState& State() { return state_; }
  const BuildSettings& Settings() const { return settings_; }
  ClientHost& Host() { return host_; }
  const Seams& System() const { return seams_; }
  KeyboardHookChain& Hooks() { return hooks_; }

  // "http://" + WebRoot + "/site/login" and + "/home/techer/default".
  std::string LoginURL() const;
  std::string HomeURL() const;

  MainWindow& Main() { return main_; }
  // A new login window (its view made, FormCreate run), now the current one. Login
  // windows live as long as the program.
  LoginWindow& NewLoginWindow();
  LoginWindow* CurrentLogin() { return currentLogin_; }
  std::size_t LoginWindowCount() const { return logins_.size(); }
  // Creates a login window, loads the login page and shows it modally.
  void RunLogin();

  // A new popup window (its view made, FormCreate run), now the current one.
  PopupWindow& NewPopupWindow();
  PopupWindow* CurrentPopup() { return currentPopup_; }
  // The live popups in the order they were created.
  std::vector<PopupWindow*> Popups() const;
  // Called by a popup's FormClose: the popup's core goes away.
  void DestroyPopup(PopupWindow& popup);

  // The update check's "updater" start, then the end of the program.
  void StartUpdaterAndEnd();
  void Terminate();
  bool TerminateRequested() const { return terminateRequested_; }

  // The page bridge's calls. `callerAddress` is the address of the document whose
  // script called.
  static std::string GetLFApp() { return std::string(kGetLFAppValue); }
  BridgeResult CreateLFT(const std::string& callerAddress, std::span<const BridgeValue> args);
  BridgeResult ShowHint(std::span<const BridgeValue> args);

 private:
  ClientHost& host_;
  Seams seams_;
  BuildSettings settings_;
  ClientState state_;
  KeyboardHookChain hooks_;
  MainWindow main_;
  std::vector<std::unique_ptr<LoginWindow>> logins_;
  LoginWindow* currentLogin_ = nullptr;
  std::vector<std::unique_ptr<PopupWindow>> popups_;
  PopupWindow* currentPopup_ = nullptr;
  bool terminateRequested_ = false;
};

}  // namespace lf::client
