// The browser seam: what the client core asks of a window's browser control. Each window
// program implements it over its own engine (the Internet Explorer control on Windows,
// WebKitGTK on Linux) and passes the control's events to the core window that owns it:
//
//   navigation complete, top page or any frame, with its address -> EwbCore1NavigateComplete2
//   document complete or title changed                      -> EwbCore1DocumentComplete
//   can go back / forward changed                           -> EwbCore1CommandStateChange
//   a page asks for a new window                            -> EwbCore1NewWindow3: the view
//       whose browser takes the new window (null: the control's own default handling)
//   window.external                                         -> ClientApp::GetLFApp,
//       CreateLFT (with the calling document's address), ShowHint
//
// Navigation starts need no decision of the client. Windows show no context menu, and
// downloads are left to the control.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lf::client {

// One a element of a document as the browser reports it.
struct DocumentLink {
  std::string href;                     // the absolute address, as the browser reports it
  std::optional<std::string> fwidth;    // the attribute's text; nothing when it cannot be read
  std::optional<std::string> fheight;
};

class Browser {
 public:
  virtual ~Browser() = default;

  virtual void Navigate(const std::string& url) = 0;
  virtual void Stop() = 0;
  // History and reload; false when the control refused (nothing to go back to, ...).
  virtual bool GoBack() = 0;
  virtual bool GoForward() = 0;
  virtual bool Refresh() = 0;
  // The title of the loaded page (the control's LocationName).
  virtual std::string LocationName() = 0;
  // The a elements of the document the control shows now, in document order. A backend
  // that reads the page by script may answer with the latest report of its script, as
  // long as that report describes the document shown when the request came.
  virtual std::vector<DocumentLink> DocumentLinks() = 0;
};

// Command identifiers of a command-state change, as the control reports them.
inline constexpr int CSC_NAVIGATEFORWARD = 1;
inline constexpr int CSC_NAVIGATEBACK = 2;

}  // namespace lf::client
