// The credentials prompt: a modal dialog with a banner, the user name and the password.
#include "dialogs.h"  // first: the Windows headers

#include "common/text.h"

namespace lf::win32ui {
namespace {

// The client area in pixels; Build passes it to SizeAndCentre with clientSize true, so the outer
// frame grows by the caption and borders. The banner takes the top 60 pixels and the first row of
// controls starts at y 80, below it.
constexpr int kClientWidth = 320;
constexpr int kClientHeight = 189;
constexpr int kBannerHeight = 60;
constexpr int kUserId = 101;
constexpr int kPasswordId = 102;

// Filled only when OK is pressed; DialogProc reaches it through the pointer kept in DWLP_USER.
struct Credentials {
  std::wstring user;
  std::wstring password;
};

// The buffer is one wider than the reported length to hold the terminator, then cut to the count
// GetWindowTextW returns: "bob" gives a buffer of 4 and a result of 3. A failed read returns 0 and
// so yields an empty string.
std::wstring ControlText(HWND dialog, int id) {
  const HWND control = ::GetDlgItem(dialog, id);
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Build(HWND dialog) {
  SizeAndCentre(dialog, kClientWidth, kClientHeight, true);
  // The font the dialog manager made from the template's DS_SETFONT face; each control gets it so
  // they all match the frame.
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
  // Labels sit before their boxes, so "&U" and "&P" move to the box that follows.
  AddControl(dialog, L"STATIC", L"&User name: ", SS_LEFT | SS_CENTERIMAGE, 0, 16, 80, 85, 21, -1, font);
  AddControl(dialog, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 104, 80, 193, 21, kUserId, font);
  AddControl(dialog, L"STATIC", L"&Password:", SS_LEFT | SS_CENTERIMAGE, 0, 16, 112, 85, 21, -1, font);
  const HWND password = AddControl(dialog, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE,
                                   104, 112, 193, 21, kPasswordId, font);
  ::SendMessageW(password, EM_SETPASSWORDCHAR, L'*', 0);
  AddControl(dialog, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 144, 152, 75, 25, IDOK, font);
  AddControl(dialog, L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 0, 224, 152, 75, 25, IDCANCEL, font);
  ::SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
  ::SetFocus(::GetDlgItem(dialog, kUserId));
}

// The banner across the top: a plain band in the system's caption colours.
void PaintBanner(HWND dialog) {
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(dialog, &paint);
  RECT band{0, 0, kClientWidth, kBannerHeight};
  ::FillRect(dc, &band, ::GetSysColorBrush(COLOR_ACTIVECAPTION));
  // The last two rows of the band, y 58 to 60, drawn over it as an edge.
  RECT line{0, kBannerHeight - 2, kClientWidth, kBannerHeight};
  ::FillRect(dc, &line, ::GetSysColorBrush(COLOR_GRADIENTACTIVECAPTION));
  ::EndPaint(dialog, &paint);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    switch (message) {
      case WM_INITDIALOG:
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Build(dialog);
        return FALSE;  // the focus is set
      case WM_PAINT:
        PaintBanner(dialog);
        return TRUE;
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
          // Still valid: `entered` lives until DialogBoxIndirectParamW returns, and the modal loop
          // runs inside that call.
          auto* result = reinterpret_cast<Credentials*>(::GetWindowLongPtrW(dialog, DWLP_USER));
          result->user = ControlText(dialog, kUserId);
          result->password = ControlText(dialog, kPasswordId);
          ::EndDialog(dialog, IDOK);
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          ::EndDialog(dialog, IDCANCEL);
          return TRUE;
        }
        return FALSE;
      case WM_CLOSE:
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      default:
        return FALSE;
    }
  } catch (...) {
    ::EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
}

}  // namespace

bool PromptCredentials(const std::string& caption, std::string& user, std::string& password) {
  const auto tmpl = EmptyDialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME,
                                        Widen(caption), L"MS Sans Serif", 8);
  Credentials entered;
  const INT_PTR result =
      ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()),
                                DialogOwner(), DialogProc, reinterpret_cast<LPARAM>(&entered));
  // Cancel, closing and a dialog that could not be made all land here, and `user` and `password`
  // are then left as they were.
  if (result != IDOK) return false;
  user = Narrow(entered.user);
  password = Narrow(entered.password);
  return true;
}

}  // namespace lf::win32ui
