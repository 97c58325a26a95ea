// TFrmLogin's decisions: the end of a sign-in, the page title, the settings button, the
// close and the update check two seconds after the window was created.
#pragma once

#include <memory>
#include <string>

#include "client/client_state.h"
#include "client/host.h"
#include "client/seams.h"

namespace lf::client {

class ClientApp;

class LoginWindow : public ClientWindow {
 public:
  explicit LoginWindow(ClientApp& app) : app_(app) {}
  void Attach(LoginView& view) { view_ = &view; }
  LoginView& View() override { return *view_; }

  // LoginDone := false, this window's keyboard handler in force, the update timer started.
  void FormCreate();
  // Asks the program to end unless a signed-in page was reached.
  void FormClose();
  // Address of a completed navigation, top page or any frame.
  void EwbCore1NavigateComplete2(const std::string& url);
  void EwbCore1DocumentComplete();
  // A new window the login page asks for is left to the browser control's own default
  // handling, outside the client's windows: no view takes it.
  WindowView* EwbCore1NewWindow3(const std::string& /*url*/) { return nullptr; }
  // The settings button: the settings dialog, then the login page again.
  void sTitleBar1Items0Click();
  // The update check, once.
  void timer_updateTimer();

  Timer* timer_update() { return timer_update_.get(); }
  bool Closed() const { return closed_; }

 private:
  ClientApp& app_;
  LoginView* view_ = nullptr;
  std::unique_ptr<Timer> timer_update_;
  bool closed_ = false;
};

}  // namespace lf::client
