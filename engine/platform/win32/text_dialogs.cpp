// The what's-new and licence dialogs: a 400 by 400 window with a read-only text box and
// the buttons or choices that answer it.
#include "dialogs.h"  // first: the Windows headers

#include <richedit.h>

#include <algorithm>

#include "common/text.h"

namespace lf::win32ui {
namespace {

constexpr int kOuterSize = 400;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kRadioHeight = 17;
constexpr int kRadioMinWidth = 113;
constexpr int kAcceptId = 101;
constexpr int kNotAcceptId = 102;
constexpr int kTextId = 103;

enum class Kind { WhatsNew, Eula };

struct TextDialog {
  Kind kind;
  const TextDialogLabels* labels;
  const std::string* content;
  bool rtf;
};

// The rich-text box's window class, its library loaded once for the program's life;
// empty when no rich-text library is there.
const wchar_t* RichEditClass() {
  static const wchar_t* cls = [] () -> const wchar_t* {
    if (::LoadLibraryW(L"Msftedit.dll")) return L"RICHEDIT50W";
    if (::LoadLibraryW(L"riched20.dll")) return L"RichEdit20W";
    return nullptr;
  }();
  return cls;
}

struct StreamSource {
  const std::string* bytes;
  std::size_t pos;
};

DWORD CALLBACK ReadRtf(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* got) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(wanted), source->bytes->size() - source->pos);
  std::copy_n(source->bytes->data() + source->pos, n, buffer);
  source->pos += n;
  *got = static_cast<LONG>(n);
  return 0;
}

// A multi-line text box wants CR LF line ends.
std::wstring WithCrLf(const std::string& text) {
  const std::wstring wide = Widen(text);
  std::wstring out;
  out.reserve(wide.size() + wide.size() / 16);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) out += L'\r';
    out += wide[i];
    if (wide[i] == L'\r' && (i + 1 == wide.size() || wide[i + 1] != L'\n')) out += L'\n';
  }
  return out;
}

void AddTextBox(HWND dialog, const TextDialog& d, int x, int y, int width, int height) {
  // A group of its own, so the arrow keys stay within the choices before it.
  const DWORD style = WS_TABSTOP | WS_GROUP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
  const wchar_t* rich = d.rtf ? RichEditClass() : nullptr;
  if (rich) {
    const HWND box = AddControl(dialog, rich, L"", style | ES_DISABLENOSCROLL, WS_EX_CLIENTEDGE, x, y, width,
                                height, kTextId, MessageFont());
    if (!box) return;
    StreamSource source{d.content, 0};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadRtf;
    ::SendMessageW(box, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    return;
  }
  // Plain text (or rich text with no rich-text library: then shown as it is).
  const HWND box =
      AddControl(dialog, L"EDIT", L"", style, WS_EX_CLIENTEDGE, x, y, width, height, kTextId, MessageFont());
  if (!box) return;
  ::SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
  ::SetWindowTextW(box, WithCrLf(*d.content).c_str());
}

void Build(HWND dialog, const TextDialog& d) {
  SizeAndCentre(dialog, kOuterSize, kOuterSize, false);
  RECT client{};
  ::GetClientRect(dialog, &client);
  const HFONT font = MessageFont();
  const int boxWidth = client.right - 20;
  const int boxHeight = client.bottom - 60;
  const int boxRight = 10 + boxWidth;
  const int rowTop = 10 + boxHeight + 10;

  // Created in tab order: the answers first, then the text box.
  if (d.kind == Kind::WhatsNew) {
    AddControl(dialog, L"BUTTON", Widen(d.labels->okButton), WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0,
               boxRight - 2 * kButtonWidth - 10, rowTop, kButtonWidth, kButtonHeight, IDOK, font);
    AddControl(dialog, L"BUTTON", Widen(d.labels->cancelButton), WS_TABSTOP | BS_PUSHBUTTON, 0,
               boxRight - kButtonWidth, rowTop, kButtonWidth, kButtonHeight, IDCANCEL, font);
  } else {
    AddControl(dialog, L"BUTTON", Widen(d.labels->okButton), WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0,
               boxRight - kButtonWidth, rowTop, kButtonWidth, kButtonHeight, IDOK, font);
    const std::wstring accept = Widen(d.labels->accept);
    const std::wstring notAccept = Widen(d.labels->notAccept);
    // Wide enough for its text beside the round box.
    const int acceptWidth =
        std::max(kRadioMinWidth, TextWidth(dialog, font, accept) + ::GetSystemMetrics(SM_CXMENUCHECK) + 12);
    const int notAcceptWidth =
        std::max(kRadioMinWidth, TextWidth(dialog, font, notAccept) + ::GetSystemMetrics(SM_CXMENUCHECK) + 12);
    const int radioTop = rowTop + (kButtonHeight - kRadioHeight) / 2;
    AddControl(dialog, L"BUTTON", accept, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 10, radioTop, acceptWidth,
               kRadioHeight, kAcceptId, font);
    const HWND refuse = AddControl(dialog, L"BUTTON", notAccept, BS_AUTORADIOBUTTON, 0, 20 + acceptWidth, radioTop,
                                   notAcceptWidth, kRadioHeight, kNotAcceptId, font);
    ::SendMessageW(refuse, BM_SETCHECK, BST_CHECKED, 0);
  }
  AddTextBox(dialog, d, 10, 10, boxWidth, boxHeight);
  ::SetFocus(::GetDlgItem(dialog, IDOK));
}

// What the dialog answers as it closes, from any of its ways to close.
INT_PTR Answer(HWND dialog, const TextDialog& d, int command) {
  if (d.kind == Kind::Eula) return ::IsDlgButtonChecked(dialog, kAcceptId) == BST_CHECKED ? 1 : 0;
  return command == IDOK ? 1 : 0;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    switch (message) {
      case WM_INITDIALOG:
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Build(dialog, *reinterpret_cast<const TextDialog*>(lParam));
        return FALSE;  // the focus is set
      case WM_CTLCOLORSTATIC:
        // A read-only text box keeps the white of a text, as a viewer does.
        if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kTextId) {
          ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
          return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_WINDOW));
        }
        return FALSE;
      case WM_COMMAND: {
        const int command = LOWORD(wParam);
        if (command != IDOK && command != IDCANCEL) return FALSE;
        const auto* d = reinterpret_cast<const TextDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        ::EndDialog(dialog, Answer(dialog, *d, command));
        return TRUE;
      }
      case WM_CLOSE: {
        const auto* d = reinterpret_cast<const TextDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        ::EndDialog(dialog, Answer(dialog, *d, IDCANCEL));
        return TRUE;
      }
      default:
        return FALSE;
    }
  } catch (...) {
    ::EndDialog(dialog, 0);
    return TRUE;
  }
}

bool Show(const TextDialog& d) {
  const auto tmpl = EmptyDialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME,
                                        Widen(d.labels->caption));
  const INT_PTR result =
      ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()),
                                DialogOwner(), DialogProc, reinterpret_cast<LPARAM>(&d));
  return result == 1;
}

}  // namespace

bool ShowWhatsNew(const TextDialogLabels& labels, const std::string& content, bool rtf) {
  return Show(TextDialog{Kind::WhatsNew, &labels, &content, rtf});
}

bool ShowEula(const TextDialogLabels& labels, const std::string& content, bool rtf) {
  return Show(TextDialog{Kind::Eula, &labels, &content, rtf});
}

}  // namespace lf::win32ui
