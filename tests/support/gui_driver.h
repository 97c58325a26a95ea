// Drives another program's windows the way a person would, for end-to-end tests under
// Wine: find its window, read its controls' texts and states, click its buttons.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lf::test::gui {

// Polls until `done` holds or the time is up; whether it held.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

inline std::string Text(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

inline std::string ClassName(HWND window) {
  char name[128] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The visible top-level windows of a process.
inline std::vector<HWND> TopWindows(DWORD processId) {
  struct Search {
    DWORD id;
    std::vector<HWND> found;
  } search{processId, {}};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->id && IsWindowVisible(window)) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A visible top-level window of the process whose title is `title` (any title when empty).
inline HWND WaitForWindow(DWORD processId, const std::string& title = {},
                          std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND window : TopWindows(processId))
          if (title.empty() || Text(window) == title) {
            found = window;
            return true;
          }
        return false;
      },
      limit);
  return found;
}

// A control anywhere below `parent` by its ID (child windows of child windows too).
inline HWND Control(HWND parent, int id) {
  if (HWND direct = GetDlgItem(parent, id)) return direct;
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumChildWindows(
      parent,
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (GetDlgCtrlID(window) == s->id) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Whether the control and every window above it are shown.
inline bool Shown(HWND window) { return window && IsWindowVisible(window); }
inline bool Enabled(HWND window) { return window && IsWindowEnabled(window); }

// Presses a button as a click would: the button's parent gets BN_CLICKED.
inline void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// Asks a window to close, as its close box does.
inline void Close(HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }

// The texts of the visible message boxes (class #32770) of a process: title and the
// static texts inside.
inline HWND WaitForMessageBox(DWORD processId, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND window : TopWindows(processId))
          if (ClassName(window) == "#32770") {
            found = window;
            return true;
          }
        return false;
      },
      limit);
  return found;
}

}  // namespace lf::test::gui

#endif
