// The browser seam over a WebKitGTK web view.
//
// Scripts injected at document start into every frame give the page what the Windows
// control gives it: window.external with GetLFApp, CreateLFT and ShowHint, and reports
// of each frame's address and of the top document's links. The scripts that talk to the
// program run in a script world of their own, which the page's scripts cannot reach: the
// address a call reports is the real address of the calling frame, whatever the page
// does to its own objects.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "client/browser.h"

namespace lf::client {
class ClientApp;
class WindowView;
}  // namespace lf::client

namespace lf::client::gtk {

// What the web view reports, passed on to the core window that owns it.
class BrowserEvents {
 public:
  virtual ~BrowserEvents() = default;
  // The top page or a frame has a new address.
  virtual void NavigateComplete(const std::string& url) = 0;
  // The page has loaded or its title changed.
  virtual void DocumentComplete() = 0;
  virtual void CommandStateChange(int command, bool enable) = 0;
  // The page asks for a new window; the view that shows it, or null for the default
  // handling (the user's own browser).
  virtual WindowView* NewWindow(const std::string& url) = 0;
};

class WebKitBrowser final : public Browser {
 public:
  WebKitBrowser(ClientApp& app, BrowserEvents& events);
  ~WebKitBrowser() override;
  WebKitBrowser(const WebKitBrowser&) = delete;
  WebKitBrowser& operator=(const WebKitBrowser&) = delete;

  GtkWidget* Widget() const { return GTK_WIDGET(view_); }
  // No further events reach the window: called before the window around the view goes.
  void Disconnect();

  void Navigate(const std::string& url) override;
  void Stop() override;
  bool GoBack() override;
  bool GoForward() override;
  bool Refresh() override;
  std::string LocationName() override;
  std::vector<DocumentLink> DocumentLinks() override;

 private:
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, WebKitBrowser* self);
  static void OnTitleChanged(WebKitWebView* view, GParamSpec* spec, WebKitBrowser* self);
  static void OnHistoryChanged(WebKitBackForwardList* list, gpointer added, gpointer removed, WebKitBrowser* self);
  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, WebKitBrowser* self);
  static gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                WebKitHitTestResult* hit, WebKitBrowser* self);
  static gboolean OnScriptMessage(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                                  WebKitBrowser* self);

  // A message of the program's script world: a frame's address, the top document's
  // links or a call of window.external. Returns the call's answer: empty text for
  // success, else the error the page's script receives.
  std::string HandleMessage(JSCValue* message);
  std::string HandleCall(JSCValue* message);

  // Adds the injected scripts before the first page loads, when the client knows
  // whether a whiteboard program is installed.
  void InstallScripts();

  ClientApp& app_;
  BrowserEvents& events_;
  WebKitUserContentManager* content_;
  WebKitWebView* view_;
  bool scriptsInstalled_ = false;
  std::vector<DocumentLink> links_;  // the latest report of the shown document's links
  // The history state last reported; nothing before the first report, so that the
  // first one always reaches the window.
  std::optional<bool> canGoBack_;
  std::optional<bool> canGoForward_;
};

// The script world the program's scripts run in, and the name of their message handler.
inline constexpr const char* kBridgeWorld = "lfeduapp-bridge";
inline constexpr const char* kBridgeHandler = "lfeduapp";

// The two injected scripts: the page's window.external and the bridge world's reporter.
// `textOnly`: CreateLFT refuses arguments that are not text before the call leaves the
// page (with no whiteboard program installed the client shows its message whatever the
// arguments are).
std::string PageExternalScript(bool textOnly);
std::string BridgeWorldScript();

}  // namespace lf::client::gtk
