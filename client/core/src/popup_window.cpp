/*
 * Handles a popup browser window: it joins the keyboard hooks on creation and asks the app to
 * destroy it on close. Back and forward items follow the browser's command states, the title item
 * shows the page title cut to a fixed length, a minimize hides the title bar items and a restore
 * or maximize shows them, and the share menu opens the share window on the matching tab.
 */
#include "client/popup_window.h"

#include "client/client_app.h"
#include "client/design.h"
#include "common/text.h"
#include "client/utils.h"

namespace lf::client {

void PopupWindow::FormCreate() { app_.Hooks().Install(*this); }

// The window object is freed by this call, so nothing may use its members afterwards.
void PopupWindow::FormClose() { app_.DestroyPopup(*this); }

void PopupWindow::EwbCore1CommandStateChange(int Command, bool Enable) {
  if (Command == CSC_NAVIGATEFORWARD) {
    View().SetItemEnabled(design::kPopupForwardItem, Enable);
  } else if (Command == CSC_NAVIGATEBACK) {
    View().SetItemEnabled(design::kPopupBackItem, Enable);
  }
}

void PopupWindow::EwbCore1DocumentComplete() {
  const std::string title = View().EwbCore1().LocationName();
  View().SetItemHint(design::kPopupTitleItem, title);
  View().SetItemCaption(design::kPopupTitleItem, Utf16Prefix(title, design::kPopupTitleChars));
}

WindowView* PopupWindow::EwbCore1NewWindow3(const std::string& url) {
  // The size comes from the document shown when the request came, before the new
  // address replaces it.
  const std::string size = GetPopupSize(View().EwbCore1(), url, app_.Settings().PopupSizePrefix);
  View().EwbCore1().Navigate(url);
  // The extras 10 and 30 are added to the declared size: 800 by 600 becomes 810 by 630 here, while
  // the main window uses the declared size as it is.
  if (const auto declared = DeclaredPopupSize(size, 10, 30)) {
    View().SetOuterSize(declared->width, declared->height);
  }
  return &View();
}

void PopupWindow::sTitleBar1Items0Click() { (void)View().EwbCore1().GoBack(); }
void PopupWindow::sTitleBar1Items1Click() { (void)View().EwbCore1().GoForward(); }
void PopupWindow::sTitleBar1Items2Click() { (void)View().EwbCore1().Refresh(); }

void PopupWindow::WMsyscommand(unsigned command) {
  // The low four bits of a system command are the system's own.
  const unsigned sc = command & 0xFFF0u;
  if (sc == SC_MAXIMIZE || sc == SC_RESTORE || sc == SC_MINIMIZE) {
    const bool visible = sc != SC_MINIMIZE;
    for (int item = design::kPopupBackItem; item <= design::kPopupTitleItem; ++item) {
      View().SetItemVisible(item, visible);
    }
  }
}

void PopupWindow::N1Click() { app_.Host().RunShareWindow(design::kShareTabSinaWeibo); }
void PopupWindow::nm_renrenClick() { app_.Host().RunShareWindow(design::kShareTabRenren); }
void PopupWindow::nm_tententClick() { app_.Host().RunShareWindow(design::kShareTabTencentWeibo); }

}  // namespace lf::client
