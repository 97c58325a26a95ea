// The windows of the engine's default user interface on Windows, built in code with
// the system's dialog manager (no dialog resources), sized and placed in pixels.
#pragma once

#include "windows_headers.h"

#include <string>
#include <vector>

#include "engine/user_interface.h"

namespace lf::win32ui {

// ---- Building blocks -------------------------------------------------------------------

// An in-memory dialog template with no controls: the frame, its styles and its title,
// and a font when `fontFace` is given. Controls are added when the dialog starts.
std::vector<WORD> EmptyDialogTemplate(DWORD style, DWORD exStyle, const std::wstring& title,
                                      const wchar_t* fontFace = nullptr, WORD pointSize = 0);

// Gives a window this outer size (or client size) and centres it on the screen.
void SizeAndCentre(HWND window, int width, int height, bool clientSize);

// A child control at x, y (client pixels) with the given font.
HWND AddControl(HWND parent, const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle,
                int x, int y, int width, int height, int id, HFONT font);

// The font of the system's message boxes, which draws the user's language.
HFONT MessageFont();

// The width of a text in a font, in pixels.
int TextWidth(HWND window, HFONT font, const std::wstring& text);

// The window that owns the engine's dialogs: the thread's active window, or none.
HWND DialogOwner();

// Makes the common controls' window classes (progress bar, animation) available.
void LoadCommonControls();

// The dialog procedure of the windows that only the engine closes (progress, busy).
INT_PTR CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// A modeless window of that kind: a dialog border and a caption, no border icons, the
// given outer size, centred on the screen. Null when it cannot be made.
HWND MakeStatusWindow(const std::wstring& caption, int width, int height);

// ---- The dialogs ---------------------------------------------------------------------------

// The what's-new dialog; true when closed with the accepting button.
bool ShowWhatsNew(const TextDialogLabels& labels, const std::string& content, bool rtf);
// The licence dialog; true when the accepting choice is selected as it closes.
bool ShowEula(const TextDialogLabels& labels, const std::string& content, bool rtf);
// The credentials prompt; true with both values when closed with OK.
bool PromptCredentials(const std::string& caption, std::string& user, std::string& password);

// The download progress window, shown while files are fetched.
class ProgressWindow {
 public:
  ProgressWindow();
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  bool Created() const { return window_ != nullptr; }
  void Show(bool visible);
  void Set(const std::string& label, int pos, int size);

 private:
  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND bar_ = nullptr;
  std::wstring labelText_;
};

// The window shown while a helper program runs: the system's file-copy animation and a
// message under it. The animation plays on its own, so the window stays alive while the
// thread that made it waits for the program.
class BusyWindow {
 public:
  BusyWindow(const std::string& caption, const std::string& message);
  ~BusyWindow();
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 private:
  HWND window_ = nullptr;
  HMODULE shell_ = nullptr;  // holds the animation clip
};

}  // namespace lf::win32ui
