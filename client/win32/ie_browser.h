// The Internet Explorer WebBrowser control in a window of ours, hosted by our own small
// site (client site, in-place site and frame, IDocHostUIHandler, the DWebBrowserEvents2
// sink). It implements the core's browser seam and passes the control's events on.
#pragma once

#include <windows.h>
#include <exdisp.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/browser.h"
#include "common/win32.h"

namespace lf::client::win32 {

// What a window does with its browser control's events.
class BrowserEvents {
 public:
  virtual ~BrowserEvents() = default;
  virtual void OnNavigateComplete2(const std::string& url) = 0;
  // Document complete or title changed.
  virtual void OnDocumentComplete() = 0;
  virtual void OnCommandStateChange(int command, bool enable) = 0;
  // The Application object of the browser control that takes the new window (a counted
  // reference handed to the caller), or null for the control's own default handling.
  virtual IDispatch* OnNewWindow3(const std::string& url) = 0;
};

// Makes the external object (window.external) a page of this browser asks for: a
// counted reference, or null.
using ExternalFactory = std::function<IDispatch*()>;

class IeBrowser final : public Browser {
 public:
  // `hostFlags`: the DOCHOSTUIFLAG_* values the control is given.
  IeBrowser(HWND parent, DWORD hostFlags, BrowserEvents& events, ExternalFactory external);
  ~IeBrowser() override;
  IeBrowser(const IeBrowser&) = delete;
  IeBrowser& operator=(const IeBrowser&) = delete;

  // Whether the control could be created and activated.
  bool Created() const { return static_cast<bool>(browser_); }
  // The window the control lives in (the browser control's window handle for the
  // keyboard handler).
  HWND Window() const { return container_; }
  void SetBounds(int x, int y, int width, int height);
  bool Busy() const;
  win::ComPtr<IDispatch> Application() const;
  // The address of the top document.
  std::string LocationURL() const;

  void Navigate(const std::string& url) override;
  void Stop() override;
  bool GoBack() override;
  bool GoForward() override;
  bool Refresh() override;
  std::string LocationName() override;
  std::vector<DocumentLink> DocumentLinks() override;

 private:
  class Site;

  HWND container_ = nullptr;
  Site* site_ = nullptr;  // counted: one reference held here
  win::ComPtr<IOleObject> ole_;
  win::ComPtr<IWebBrowser2> browser_;
  DWORD eventsCookie_ = 0;
};

}  // namespace lf::client::win32
