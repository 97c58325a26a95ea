// Building blocks shared by the engine's dialogs on Windows.
#include "dialogs.h"  // first: the Windows headers

#include <commctrl.h>

namespace lf::win32ui {

std::vector<WORD> EmptyDialogTemplate(DWORD style, DWORD exStyle, const std::wstring& title, const wchar_t* fontFace,
                                      WORD pointSize) {
  if (fontFace) style |= DS_SETFONT;
  // DLGTEMPLATE: style, extended style, no items, position and size (set later in
  // pixels), then the menu, class, title and font as zero-terminated word strings.
  std::vector<WORD> t;
  const auto dword = [&t](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  const auto text = [&t](const wchar_t* s) {
    for (; *s; ++s) t.push_back(static_cast<WORD>(*s));
    t.push_back(0);
  };
  dword(style);
  dword(exStyle);
  t.push_back(0);                      // no controls in the template
  t.insert(t.end(), {0, 0, 100, 100});  // x, y, cx, cy in dialog units
  t.push_back(0);                      // no menu
  t.push_back(0);                      // the dialog class
  text(title.c_str());
  if (fontFace) {
    t.push_back(pointSize);
    text(fontFace);
  }
  return t;
}

void SizeAndCentre(HWND window, int width, int height, bool clientSize) {
  if (clientSize) {
    RECT r{0, 0, width, height};
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
  RECT work{};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
    work = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  ::SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND AddControl(HWND parent, const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle, int x,
                int y, int width, int height, int id, HFONT font) {
  const HWND control =
      ::CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  if (control && font) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

HFONT MessageFont() {
  // Made once and kept for the life of the program.
  static const HFONT font = [] {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      if (const HFONT made = ::CreateFontIndirectW(&metrics.lfMessageFont)) return made;
    }
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

int TextWidth(HWND window, HFONT font, const std::wstring& text) {
  const HDC dc = ::GetDC(window);
  if (!dc) return 0;
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return size.cx;
}

HWND DialogOwner() { return ::GetActiveWindow(); }

void LoadCommonControls() {
  // Loaded once and kept for the program's life (the engine does not link the library).
  static const bool loaded = [] {
    const HMODULE comctl = ::LoadLibraryW(L"comctl32.dll");
    if (!comctl) return false;
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init =
        reinterpret_cast<InitFn>(reinterpret_cast<void*>(::GetProcAddress(comctl, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS};
    return !init || init(&controls);
  }();
  (void)loaded;
}

INT_PTR CALLBACK StatusWindowProc(HWND, UINT message, WPARAM, LPARAM) noexcept {
  // Nothing closes it but the engine: Alt+F4 and Escape are ignored.
  if (message == WM_CLOSE || message == WM_COMMAND) return TRUE;
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

HWND MakeStatusWindow(const std::wstring& caption, int width, int height) {
  const auto tmpl = EmptyDialogTemplate(WS_POPUP | WS_CAPTION | DS_MODALFRAME, WS_EX_DLGMODALFRAME, caption);
  const HWND window = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                                   reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), DialogOwner(),
                                                   StatusWindowProc, 0);
  if (window) SizeAndCentre(window, width, height, false);
  return window;
}

}  // namespace lf::win32ui
