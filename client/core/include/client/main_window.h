// TFrmMain's decisions: the start sequence, sign-out handling, popups for new windows,
// the page title and the hint balloon.
#pragma once

#include <memory>
#include <string>

#include "client/client_state.h"
#include "client/host.h"
#include "client/seams.h"

namespace lf::client {

class ClientApp;

class MainWindow : public ClientWindow {
 public:
  explicit MainWindow(ClientApp& app) : app_(app) {}
  void Attach(MainView& view) { view_ = &view; }
  MainView& View() override { return *view_; }

  // The start sequence: whiteboard program, platform address, browser emulation, the
  // login window shown modally, the home page, this window's keyboard handler.
  void FormCreate();
  // Sign-out handling when the address holds "site/login".
  void EwbCore1NavigateComplete2(const std::string& url);
  void EwbCore1DocumentComplete();
  // A new window the page asks for: a new popup sized by the link that leads to `url`.
  // Returns the view whose browser takes the new window (its control is handed back as
  // ppDisp, Cancel stays false).
  WindowView* EwbCore1NewWindow3(const std::string& url);
  // Hides every popup window.
  void CloseBrowserWin();
  // Shows a hint in the balloon for the hint timer's interval.
  void ShowHint(const std::string& title, const std::string& content);
  void timer_hintsTimer();

  Timer* timer_hints() { return timer_hints_.get(); }

 private:
  ClientApp& app_;
  MainView* view_ = nullptr;
  std::unique_ptr<Timer> timer_hints_;
  bool signingIn_ = false;  // a login after a sign-out is running
};

}  // namespace lf::client
