// The window shown while a helper program runs: the system's file-copy animation with a
// message under it.
#include "dialogs.h"  // first: the Windows headers

#include <commctrl.h>

#include "common/text.h"

namespace lf::win32ui {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 170;
constexpr int kFileCopyClip = 160;  // the shell's "copying files" animation

}  // namespace

BusyWindow::BusyWindow(const std::string& caption, const std::string& message) {
  LoadCommonControls();
  window_ = MakeStatusWindow(Widen(caption), kWidth, kHeight);
  if (!window_) return;
  RECT client{};
  ::GetClientRect(window_, &client);

  // The control takes the size of the clip's frames once the clip is open. It plays
  // on a thread of its own, so it moves while this thread waits for the program.
  const HWND animation = AddControl(window_, ANIMATE_CLASSW, L"", ACS_TRANSPARENT, 0, 10, 10, client.right - 20, 60,
                                    -1, nullptr);
  shell_ = ::LoadLibraryW(L"shell32.dll");
  RECT clip{10, 10, client.right - 10, 70};
  if (animation && shell_ &&
      ::SendMessageW(animation, ACM_OPENW, reinterpret_cast<WPARAM>(shell_),
                     reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(kFileCopyClip)))) {
    ::GetWindowRect(animation, &clip);
    ::MapWindowPoints(HWND_DESKTOP, window_, reinterpret_cast<POINT*>(&clip), 2);
  }
  const int messageTop = clip.bottom + 8;
  AddControl(window_, L"STATIC", Widen(message), SS_LEFT | SS_NOPREFIX, 0, 10, messageTop, client.right - 20,
             client.bottom - messageTop - 4, -1, MessageFont());

  ::ShowWindow(window_, SW_SHOW);
  ::UpdateWindow(window_);
  if (animation) ::SendMessageW(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
}

BusyWindow::~BusyWindow() {
  if (window_) ::DestroyWindow(window_);
  if (shell_) ::FreeLibrary(shell_);
}

}  // namespace lf::win32ui
