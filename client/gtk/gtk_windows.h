// The client's windows in GTK 3: the login window, the maximised main window, popup
// windows and the settings dialog, each a frame around a WebKit view, and the host that
// creates them, runs their modal loops and shows message boxes.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "client/client_app.h"
#include "client/host.h"
#include "webkit_browser.h"

namespace lf::client::gtk {

class GtkHost;

// What every client window has: a top-level window around one web view. `View` is the
// core's view interface the window implements.
template <typename View>
class GtkClientWindow : public View, public BrowserEvents {
 public:
  GtkClientWindow(GtkHost& host, ClientApp& app);
  ~GtkClientWindow() override;
  GtkClientWindow(const GtkClientWindow&) = delete;
  GtkClientWindow& operator=(const GtkClientWindow&) = delete;

  Browser& EwbCore1() override { return browser_; }
  void Show() override { gtk_widget_show(window_); }
  void Hide() override { gtk_widget_hide(window_); }
  void SetCaption(const std::string& caption) override { gtk_window_set_title(GTK_WINDOW(window_), caption.c_str()); }

  GtkWindow* Window() const { return GTK_WINDOW(window_); }
  bool Visible() const { return gtk_widget_get_visible(window_); }

 protected:
  // The close box: what the window does when the user closes it.
  virtual void OnCloseBox() = 0;
  GtkWidget* Content() const { return content_; }

  GtkHost& host_;
  ClientApp& app_;
  GtkWidget* window_;
  GtkWidget* content_;  // a vertical box holding the web view
  WebKitBrowser browser_;

 private:
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
};

class GtkLoginView final : public GtkClientWindow<LoginView> {
 public:
  GtkLoginView(GtkHost& host, ClientApp& app, LoginWindow& window);
  void Close() override;
  void SetTitleText(const std::string& text) override;

  void NavigateComplete(const std::string& url) override { core_.EwbCore1NavigateComplete2(url); }
  void DocumentComplete() override { core_.EwbCore1DocumentComplete(); }
  void CommandStateChange(int, bool) override {}
  WindowView* NewWindow(const std::string& url) override { return core_.EwbCore1NewWindow3(url); }

 private:
  void OnCloseBox() override { Close(); }
  static void OnSettings(GtkButton*, gpointer self);

  LoginWindow& core_;
  GtkWidget* header_;
};

class GtkMainView final : public GtkClientWindow<MainView> {
 public:
  GtkMainView(GtkHost& host, ClientApp& app);
  void Close() override;
  void ShowHintBalloon(const std::string& title, const std::string& content) override;
  void HideHintBalloon() override;
  // Shown maximised: by the window manager, or filling the screen when there is none.
  void ShowMaximised();

  void NavigateComplete(const std::string& url) override { app_.Main().EwbCore1NavigateComplete2(url); }
  void DocumentComplete() override { app_.Main().EwbCore1DocumentComplete(); }
  void CommandStateChange(int, bool) override {}
  WindowView* NewWindow(const std::string& url) override { return app_.Main().EwbCore1NewWindow3(url); }

 private:
  void OnCloseBox() override { Close(); }

  GtkWidget* balloon_;
  GtkWidget* balloonTitle_;
  GtkWidget* balloonText_;
};

class GtkPopupView final : public GtkClientWindow<PopupView> {
 public:
  GtkPopupView(GtkHost& host, ClientApp& app, PopupWindow& window);
  void Close() override;
  void SetOuterSize(int width, int height) override;
  void SetItemCaption(int index, const std::string& caption) override;
  void SetItemHint(int index, const std::string& hint) override;
  void SetItemEnabled(int index, bool enabled) override;
  void SetItemVisible(int index, bool visible) override;

  // A closed popup's view decides nothing until it goes (its events stop at Close).
  void NavigateComplete(const std::string&) override {}
  void DocumentComplete() override {
    if (core_) core_->EwbCore1DocumentComplete();
  }
  void CommandStateChange(int command, bool enable) override {
    if (core_) core_->EwbCore1CommandStateChange(command, enable);
  }
  WindowView* NewWindow(const std::string& url) override { return core_ ? core_->EwbCore1NewWindow3(url) : nullptr; }

 private:
  void OnCloseBox() override { Close(); }
  GtkWidget* Item(int index) const;

  PopupWindow* core_;  // null once its FormClose has run
  GtkWidget* header_;
  GtkWidget* items_[4];  // back, forward, refresh, title (design.h's indexes)
  static void OnBack(GtkButton*, gpointer self);
  static void OnForward(GtkButton*, gpointer self);
  static void OnRefresh(GtkButton*, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
};

class GtkHost final : public ClientHost {
 public:
  GtkHost() = default;
  ~GtkHost() override;
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  // The main window's view, attached to the app's main window.
  GtkMainView& CreateMain(ClientApp& app);
  GtkMainView* Main() { return main_.get(); }
  // Runs the main loop until the program is asked to end.
  void Run();

  LoginView& CreateLoginView(LoginWindow& window) override;
  PopupView& CreatePopupView(PopupWindow& window) override;
  void ShowModal(WindowView& view) override;
  void RunSettingsDialog(SettingsDialog& dialog) override;
  void RunShareWindow(int tab) override;
  MessageResult ShowMessage(WindowView* owner, const std::string& text, const std::string& caption,
                            MessageButtons buttons, MessageIcon icon) override;
  void Terminate() override;

  // A modal loop of this window ends (its window was hidden or closed).
  void EndModal(WindowView& view);
  // A popup's view goes away once control is back in the main loop.
  void DestroyPopupView(GtkPopupView& view);

 private:
  struct Modal {
    WindowView* view;
    GMainLoop* loop;
  };
  GtkWindow* TopWindow() const;

  ClientApp* app_ = nullptr;
  std::unique_ptr<GtkMainView> main_;
  std::vector<std::unique_ptr<GtkLoginView>> logins_;
  std::vector<std::unique_ptr<GtkPopupView>> popups_;
  std::vector<Modal> modals_;
  GMainLoop* mainLoop_ = nullptr;
  bool terminating_ = false;
};

}  // namespace lf::client::gtk
