// The window seam: what the client core tells a window program to do. The program
// implements one view per window kind around its own windows and browser controls, and
// the host, which creates views, runs modal loops, shows message boxes and ends the
// program.
#pragma once

#include <string>

#include "client/browser.h"

namespace lf::client {

class LoginWindow;
class PopupWindow;
class SettingsDialog;

// Every client window: a frame around one browser control.
class WindowView {
 public:
  virtual ~WindowView() = default;
  virtual Browser& EwbCore1() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Closes the window as its close box would: the program then calls the core
  // window's FormClose (a login window is hidden and ends its modal loop; a popup is
  // destroyed).
  virtual void Close() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
};

// TFrmLogin: the title bar's information text (item 0) shows the page title.
class LoginView : public WindowView {
 public:
  virtual void SetTitleText(const std::string& text) = 0;
};

// TFrmMain: the hint balloon `Hints_info`.
class MainView : public WindowView {
 public:
  virtual void ShowHintBalloon(const std::string& title, const std::string& content) = 0;
  virtual void HideHintBalloon() = 0;
};

// TFrmBrowser: outer size and title-bar items by index (design.h).
class PopupView : public WindowView {
 public:
  virtual void SetOuterSize(int width, int height) = 0;
  virtual void SetItemCaption(int index, const std::string& caption) = 0;
  virtual void SetItemHint(int index, const std::string& hint) = 0;
  virtual void SetItemEnabled(int index, bool enabled) = 0;
  virtual void SetItemVisible(int index, bool visible) = 0;
};

// TFrmsysSet: the edit box `edt_webroot`.
class SettingsView {
 public:
  virtual ~SettingsView() = default;
  virtual std::string WebRootText() = 0;
  virtual void SetWebRootText(const std::string& text) = 0;
  virtual void Close() = 0;
};

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Information, Error };
enum class MessageResult { Ok, Yes, No };

class ClientHost {
 public:
  virtual ~ClientHost() = default;

  // A new login window or popup window for the core window given, hidden; the view
  // lives as long as the program (login) or until the popup's FormClose has run.
  virtual LoginView& CreateLoginView(LoginWindow& window) = 0;
  virtual PopupView& CreatePopupView(PopupWindow& window) = 0;
  // Shows the window modally: returns once it has closed.
  virtual void ShowModal(WindowView& view) = 0;
  // Creates a settings dialog view bound to `dialog`, calls its FormCreate, shows it
  // modally and passes its buttons to btn_saveClick / btn_cancelClick.
  virtual void RunSettingsDialog(SettingsDialog& dialog) = 0;
  // A new share window on the given tab, shown modally.
  virtual void RunShareWindow(int tab) = 0;
  // A message box; `owner` null for none.
  virtual MessageResult ShowMessage(WindowView* owner, const std::string& text, const std::string& caption,
                                    MessageButtons buttons, MessageIcon icon) = 0;
  // Asks the program to end once control returns to its message loop.
  virtual void Terminate() = 0;
};

}  // namespace lf::client
