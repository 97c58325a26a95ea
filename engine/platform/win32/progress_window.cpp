// The download progress window: a caption, the file being fetched and a progress bar.
#include "dialogs.h"  // first: the Windows headers

#include <commctrl.h>

#include "common/text.h"

namespace lf::win32ui {
namespace {

// The outer window size; the bar's width below is derived from it.
constexpr int kWidth = 300;
constexpr int kHeight = 110;

}  // namespace

ProgressWindow::ProgressWindow() {
  LoadCommonControls();
  window_ = MakeStatusWindow(L"Downloading...", kWidth, kHeight);
  // When the window cannot be made, window_ stays null and Show and Set return at once.
  if (!window_) return;
  RECT client{};
  ::GetClientRect(window_, &client);
  const HFONT font = MessageFont();
  // The label fills the client width less 10 pixels each side; SS_ENDELLIPSIS shortens a long file
  // name with an ellipsis.
  label_ = AddControl(window_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 10, 10, client.right - 20,
                      16, -1, font);
  // Outer width less both borders and the margins: with a 1-pixel border, 300 - 2 - 20 = 278.
  const int barWidth = kWidth - 2 * ::GetSystemMetrics(SM_CXBORDER) - 20;
  bar_ = AddControl(window_, PROGRESS_CLASSW, L"", 0, 0, 10, 40, barWidth, 16, -1, nullptr);
}

ProgressWindow::~ProgressWindow() {
  if (window_) ::DestroyWindow(window_);
}

void ProgressWindow::Show(bool visible) {
  if (!window_) return;
  ::ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
  if (visible) ::UpdateWindow(window_);
}

void ProgressWindow::Set(const std::string& label, int pos, int size) {
  if (!window_) return;
  std::wstring text = Widen(label);
  // The label is only rewritten when its text changes, so repeated progress calls for the same
  // file do not redraw it.
  if (text != labelText_) {
    labelText_ = std::move(text);
    ::SetWindowTextW(label_, labelText_.c_str());
  }
  ::SendMessageW(bar_, PBM_SETRANGE32, 0, size);
  ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
  ::UpdateWindow(window_);
}

}  // namespace lf::win32ui
