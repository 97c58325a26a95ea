// TFrmBrowser's decisions: history buttons, the title, new windows kept inside the
// popup, minimising and the share menu.
#pragma once

#include <string>

#include "client/client_state.h"
#include "client/host.h"

namespace lf::client {

class ClientApp;

// The system commands; <windows.h> has them as macros of the same values.
#ifndef SC_MINIMIZE
inline constexpr unsigned SC_MINIMIZE = 0xF020;
inline constexpr unsigned SC_MAXIMIZE = 0xF030;
inline constexpr unsigned SC_RESTORE = 0xF120;
#endif

class PopupWindow : public ClientWindow {
 public:
  explicit PopupWindow(ClientApp& app) : app_(app) {}
  void Attach(PopupView& view) { view_ = &view; }
  PopupView& View() override { return *view_; }

  // This window's keyboard handler in force.
  void FormCreate();
  // The window goes away: its keyboard handler leaves the chain and the core window is
  // destroyed before this returns. The program destroys the view afterwards.
  void FormClose();
  void EwbCore1CommandStateChange(int Command, bool Enable);
  void EwbCore1DocumentComplete();
  // A new window asked for from inside the popup stays in it, resized by the link that
  // leads to `url` (+10 wide, +30 high). Returns this popup's view.
  WindowView* EwbCore1NewWindow3(const std::string& url);
  void sTitleBar1Items0Click();  // back
  void sTitleBar1Items1Click();  // forward
  void sTitleBar1Items2Click();  // refresh
  // WM_SYSCOMMAND before the window carries it out.
  void WMsyscommand(unsigned command);
  void N1Click();         // share to Sina Weibo
  void nm_renrenClick();  // share to Renren
  void nm_tententClick(); // share to Tencent Weibo

 private:
  ClientApp& app_;
  PopupView* view_ = nullptr;
};

}  // namespace lf::client
