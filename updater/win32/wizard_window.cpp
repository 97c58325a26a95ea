// The wizard window: standard controls drawn from the model's state, placed in pixels as
// the model's bounds say, and the window's events handed to the model.
#include "wizard_window.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>

#include "billboard.h"
#include "common/text.h"
#include "wizard_ids.h"

namespace lf::updater::win32 {
namespace {

using C = WizardControl;

// Posted on activation: the model hears of it once the activating call has returned.
constexpr UINT kActivateMessage = WM_APP + 1;

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// Registers the class only on the first call, because the static is set up once; every later call
// returns that first result without registering again, whatever procedure it is given.
bool RegisterWindowClass(WNDPROC proc) {
  static const bool registered = [proc] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = proc;
    cls.hInstance = Instance();
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    // A class background given as a system colour index plus one paints the client area in the
    // dialog face colour.
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kWizardWindowClass;
    return ::RegisterClassExW(&cls) != 0;
  }();
  return registered;
}

// The rich-text box's window class, its library loaded once for the program's life.
const wchar_t* RichEditClass() {
  // Tries Msftedit.dll (RICHEDIT50W) first, then riched20.dll (RichEdit20W), and falls back to a
  // plain EDIT when neither loads; the library is never freed, so its class stays registered while
  // any control uses it.
  static const wchar_t* cls = []() -> const wchar_t* {
    if (::LoadLibraryW(L"Msftedit.dll")) return MSFTEDIT_CLASS;
    if (::LoadLibraryW(L"riched20.dll")) return RICHEDIT_CLASSW;
    return L"EDIT";
  }();
  return cls;
}

void LoadCommonControls() {
  static const bool loaded = [] {
    // Progress bars need ICC_PROGRESS_CLASS registered before a window of PROGRESS_CLASSW can be
    // made; if that fails, CreateControls leaves out the bar whose window could not be created.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    return ::InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)loaded;
}

// The frame of each border style.
void FrameStyles(TFormBorderStyle border, DWORD& style, DWORD& exStyle) {
  exStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;  // the program's button on the taskbar
  // bsDialog and any value not listed get the modal dialog frame; every style is a popup with its
  // own taskbar button.
  switch (border) {
    case bsNone: style = WS_POPUP; break;
    case bsSingle: style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX; break;
    case bsSizeable: style = WS_POPUP | WS_OVERLAPPEDWINDOW; break;
    case bsToolWindow:
      style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
      exStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
      exStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsDialog:
    default:
      style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      exStyle |= WS_EX_DLGMODALFRAME;
      break;
  }
  // Keeps the parent's background paint from drawing over its child controls.
  style |= WS_CLIPCHILDREN;
}

std::wstring WindowText(HWND window) {
  // The buffer is the reported length plus the terminator; GetWindowTextW returns the count it
  // copied without the terminator, so the resize trims to the real text. Empty text gives a buffer
  // of 1 and then a size of 0.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void SetTextIfChanged(HWND window, const std::wstring& text) {
  // Skips SetWindowTextW when nothing changed, so a model update does not repaint a control or
  // reset an edit's caret and scrolling.
  if (WindowText(window) != text) ::SetWindowTextW(window, text.c_str());
}

// Joins with CR LF as a multi-line EDIT needs: {"a","b"} becomes "a\r\nb", and an empty vector
// gives an empty string with no trailing break.
std::wstring JoinLines(const std::vector<std::string>& lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += L"\r\n";
    text += Widen(lines[i]);
  }
  return text;
}

// Read state of one EM_STREAMIN: the bytes are borrowed, and pos counts how many have been handed
// over.
struct RtfSource {
  const std::string* bytes;
  std::size_t pos;
};

DWORD CALLBACK ReadRtf(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* got) {
  auto* source = reinterpret_cast<RtfSource*>(cookie);
  // Called repeatedly by the rich edit control. When all bytes are sent it reports 0 read, which
  // ends the stream, and returning 0 means no error. For example, 5000 bytes with wanted 4096 give
  // 4096, then 904, then 0.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(wanted), source->bytes->size() - source->pos);
  std::copy_n(source->bytes->data() + source->pos, n, buffer);
  source->pos += n;
  *got = static_cast<LONG>(n);
  return 0;
}

// The two plain-text views that get the context menu; the rich-text views do not.
bool IsMemo(C c) { return c == C::WhatsNewMemo || c == C::EULAMemo; }

}  // namespace

// Holds the form by reference, so the model must outlive the window. An empty messageTitle makes
// message boxes use the form's caption.
WizardWindow::WizardWindow(TUpdateWizardForm& form, std::string messageTitle)
    : form_(form), messageTitle_(std::move(messageTitle)) {}

WizardWindow::~WizardWindow() {
  // The window goes first, so no control still shows the font or the picture when they are
  // deleted.
  Destroy();
  if (font_) ::DeleteObject(font_);
  if (billboard_) ::DeleteObject(billboard_);
}

// ---- Making the window ------------------------------------------------------------------

void WizardWindow::EnsureFont() {
  // Made once and shared by every control and by TextWidth; it is deleted only in the destructor.
  if (font_) return;
  LOGFONTW f{};
  // The font's size in points at 96 pixels per inch: the layout is in pixels.
  f.lfHeight = -::MulDiv(form_.Font.Size, 96, 72);
  f.lfWeight = form_.Font.Bold ? FW_BOLD : FW_NORMAL;
  f.lfCharSet = DEFAULT_CHARSET;
  f.lfQuality = DEFAULT_QUALITY;
  const std::wstring face = Widen(form_.Font.Name);
  // copy writes no terminator, but f was zeroed and the last slot is left alone, so the name stays
  // terminated; longer names are cut to 31 characters.
  face.copy(f.lfFaceName, LF_FACESIZE - 1);
  font_ = ::CreateFontIndirectW(&f);
  if (!font_) font_ = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// Order matters: the common controls, the class and the font must exist before any window, because
// CreateControls sends WM_SETFONT with font_. Returns false only when registration or the top
// window fails; a child that fails alone is skipped.
bool WizardWindow::Create() {
  LoadCommonControls();
  if (!RegisterWindowClass(WindowProc)) return false;
  EnsureFont();
  DWORD style = 0;
  DWORD exStyle = 0;
  FrameStyles(form_.BorderStyle, style, exStyle);
  // ClientWidth and ClientHeight give the client area; AdjustWindowRectEx grows it to the outer
  // size for this frame, so the pixel layout fits inside.
  RECT r{0, 0, form_.ClientWidth, form_.ClientHeight};
  ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  // Every centring option centres on the primary work area (the screen without the taskbar), or on
  // the whole screen if that cannot be read. For example, a work area of 1920x1040 and a width of
  // 600 give x = 660. Any other position leaves placement to the system.
  switch (form_.Position) {
    case poScreenCenter:
    case poDesktopCenter:
    case poMainFormCenter:
    case poOwnerFormCenter: {
      RECT work{};
      if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
      x = work.left + (work.right - work.left - width) / 2;
      y = work.top + (work.bottom - work.top - height) / 2;
      break;
    }
    default: break;
  }
  // this travels as the creation parameter for WindowProc to store; window_ is still null until
  // CreateWindowExW returns, so messages sent during creation go to DefWindowProcW.
  window_ = ::CreateWindowExW(exStyle, kWizardWindowClass, Widen(form_.Caption).c_str(), style, x, y, width, height,
                              nullptr, nullptr, Instance(), this);
  if (!window_) return false;
  CreateControls();
  return true;
}

void WizardWindow::CreateControls() {
  // Makes one zero-sized child per model control, indexed in controls_ by the enum value.
  // UpdateControl then gives each one its content, place and state, so every control starts
  // matching the model.
  for (int i = 0; i < kWizardControlCount; ++i) {
    const auto c = static_cast<C>(i);
    const ControlState& s = form_.Control(c);
    const wchar_t* cls = nullptr;
    DWORD style = WS_CHILD;
    DWORD exStyle = 0;
    switch (s.kind) {
      case ControlKind::Shape:
      case ControlKind::MenuItem:
        continue;  // the frame is the window's own background; the entries live in menus
      case ControlKind::Image:
        cls = L"STATIC";
        style |= SS_BITMAP;
        break;
      case ControlKind::Label:
        cls = L"STATIC";
        // SS_NOPREFIX shows an & in the text as it is, instead of as an underline.
        style |= SS_NOPREFIX | (s.wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
        break;
      case ControlKind::Button:
        cls = L"BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      case ControlKind::Radio:
        cls = L"BUTTON";
        // BS_RADIOBUTTON is not the automatic kind, so the mark is only what the model sets with
        // BM_SETCHECK. WS_GROUP on RAccept starts the group that the arrow keys move through.
        style |= WS_TABSTOP | BS_RADIOBUTTON | (c == C::RAccept ? WS_GROUP : 0);
        break;
      case ControlKind::Memo:
        cls = L"EDIT";
        style |= WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                 (s.readOnly ? ES_READONLY : 0);
        exStyle = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::RichEdit:
        cls = RichEditClass();
        style |= WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | (s.readOnly ? ES_READONLY : 0);
        exStyle = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::CheckList:
        cls = L"LISTBOX";
        // The parent draws each entry (DrawEntry). LBS_HASSTRINGS keeps the texts for LB_GETTEXT,
        // and LBS_NOINTEGRALHEIGHT keeps the model's height instead of rounding it down to whole
        // entries.
        style |= WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        exStyle = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::Progress:
        cls = PROGRESS_CLASSW;
        break;
    }
    // For a child window the menu argument is its ID, which is what GetDlgItem and WM_COMMAND use.
    const HWND control = ::CreateWindowExW(exStyle, cls, L"", style, 0, 0, 0, 0, window_,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(c))), Instance(),
                                           nullptr);
    // A control whose window cannot be made stays null in controls_.
    if (!control) continue;
    controls_[static_cast<std::size_t>(i)] = control;
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // A limit of 0 raises an edit's text limit to its maximum, so long texts are not cut.
    if (s.kind == ControlKind::Memo) ::SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    if (s.kind == ControlKind::CheckList) ::SendMessageW(control, LB_SETITEMHEIGHT, 0, kCheckListItemHeight);
    // Subclassed for the memos' context menu and the list's clicks and keys; ID 1 pairs with the
    // RemoveWindowSubclass call in ControlProc.
    if (IsMemo(c) || s.kind == ControlKind::CheckList)
      ::SetWindowSubclass(control, ControlProc, 1, reinterpret_cast<DWORD_PTR>(this));
    UpdateControl(c);
  }
  // The list is filled once every control exists, and then visibility is settled for the active
  // page.
  CheckListChanged();
  UpdateVisibility();
}

void WizardWindow::Destroy() {
  // window_ is cleared before DestroyWindow, so WindowProc sends the teardown messages to
  // DefWindowProcW and the model hears nothing. The children go with the parent.
  if (!window_) return;
  const HWND window = window_;
  window_ = nullptr;
  controls_.fill(nullptr);
  ::DestroyWindow(window);
}

// ---- Drawing the model's state ------------------------------------------------------------

bool WizardWindow::OnShownPage(WizardControl control) const {
  const ControlState& s = form_.Control(control);
  // A control on no page (the picture, for instance) shows on every page.
  return !s.onPage || s.page == form_.ActivePage();
}

void WizardWindow::Place(WizardControl c) {
  const HWND control = Hwnd(c);
  if (!control) return;
  const ControlState& s = form_.Control(c);
  // Page controls are placed relative to the page: a left of 8 on a page becomes 148 in the client
  // area.
  int left = s.bounds.left + (s.onPage ? kPageLeft : 0);
  int top = s.bounds.top + (s.onPage ? kPageTop : 0);
  int width = s.bounds.width;
  int height = s.bounds.height;
  if (s.kind == ControlKind::Label) {
    // A label without a size takes what its text needs; a wrapping label grows downwards
    // rather than cut its last lines.
    const std::wstring text = Widen(s.text);
    const HDC dc = ::GetDC(control);
    const HGDIOBJ old = ::SelectObject(dc, font_);
    // A width of 10000 stands for no limit when the model gives the label no width.
    RECT need{0, 0, width > 0 ? width : 10000, 0};
    UINT format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
    if (s.wordWrap && width > 0) format |= DT_WORDBREAK;
    ::DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &need, format);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    if (width <= 0) width = text.empty() ? 0 : need.right - need.left;
    // For example, a wrapping label of 200x13 whose text needs two 13-pixel lines gets a height of
    // 26; a sizeless empty label gets a width of 0.
    if (height <= 0 || (s.wordWrap && need.bottom - need.top > height)) height = need.bottom - need.top;
  }
  ::MoveWindow(control, left, top, width, height, TRUE);
}

// Copies one control's model state into its window: content by kind, then place, enabled state and
// visibility. It runs for each control at creation and on each ControlChanged.
void WizardWindow::UpdateControl(WizardControl c) {
  const HWND control = Hwnd(c);
  if (!control) return;
  const ControlState& s = form_.Control(c);
  switch (s.kind) {
    case ControlKind::Label:
    case ControlKind::Button:
      SetTextIfChanged(control, Widen(s.text));
      break;
    case ControlKind::Radio:
      SetTextIfChanged(control, Widen(s.text));
      ::SendMessageW(control, BM_SETCHECK, s.checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case ControlKind::Memo:
      SetTextIfChanged(control, JoinLines(s.lines));
      break;
    case ControlKind::RichEdit: {
      // shownRichText_ keeps the RTF last streamed into each control; streaming only on a change
      // keeps the scroll position and avoids parsing again.
      std::string& shown = shownRichText_[static_cast<std::size_t>(c)];
      if (shown != s.richText) {
        shown = s.richText;
        // The source lives on the stack; EM_STREAMIN runs all its callbacks before SendMessageW
        // returns.
        RtfSource source{&shown, 0};
        EDITSTREAM stream{};
        stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
        stream.pfnCallback = ReadRtf;
        ::SendMessageW(control, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
      }
      break;
    }
    case ControlKind::Progress:
      ::SendMessageW(control, PBM_SETRANGE32, 0, s.max);
      ::SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(s.position), 0);
      break;
    case ControlKind::Image: {
      // A new bitmap is made at the control's bounds on each update; the old one is deleted only
      // after STM_SETIMAGE has put the new one in its place.
      const HBITMAP picture = MakeBillboardBitmap(form_.BillboardPicture, s.bounds.width, s.bounds.height,
                                                  form_.BillboardStretch, form_.BillboardCenter);
      ::SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
      if (billboard_) ::DeleteObject(billboard_);
      billboard_ = picture;
      break;
    }
    default:
      break;
  }
  // Placed after the text is set, because a sizeless label is measured from its current text.
  Place(c);
  ::EnableWindow(control, s.enabled ? TRUE : FALSE);
  const bool show = s.visible && OnShownPage(c);
  // Compares first to avoid needless repaints; SW_SHOWNA shows the control without activating it.
  if ((::IsWindowVisible(control) != FALSE) != show) ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
}

void WizardWindow::UpdateVisibility() {
  // Only visibility can differ between pages, so a page change needs no full UpdateControl.
  for (int i = 0; i < kWizardControlCount; ++i) {
    const auto c = static_cast<C>(i);
    const HWND control = Hwnd(c);
    if (!control) continue;
    const bool show = form_.Control(c).visible && OnShownPage(c);
    if ((::IsWindowVisible(control) != FALSE) != show) ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
  }
}

void WizardWindow::ControlChanged(WizardControl control) {
  // Model notices are ignored before Create and after Destroy, so the model may change state at
  // those times.
  if (window_) UpdateControl(control);
}

void WizardWindow::PageChanged() {
  if (window_) UpdateVisibility();
}

void WizardWindow::CheckListChanged() {
  const HWND list = Hwnd(C::CheckListBox1);
  if (!list) return;
  const auto& items = form_.CheckListItems();
  // The list is rebuilt only when the count or any text differs, so a change of marks alone keeps
  // the selection and scrolling.
  bool same = static_cast<std::size_t>(::SendMessageW(list, LB_GETCOUNT, 0, 0)) == items.size();
  for (std::size_t i = 0; same && i < items.size(); ++i) {
    const auto length = ::SendMessageW(list, LB_GETTEXTLEN, i, 0);
    // Clamped at 0 because LB_ERR is -1.
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        std::max<LRESULT>(::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data())), 0)));
    same = text == Widen(items[i].text);
  }
  if (!same) {
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const auto& item : items) ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item.text).c_str()));
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Checked and mandatory gives 1|2 = 3; unchecked and enabled gives 0.
    const LPARAM data = (items[i].checked ? kCheckListChecked : 0) | (items[i].enabled ? 0 : kCheckListLocked);
    ::SendMessageW(list, LB_SETITEMDATA, i, data);
  }
  ::InvalidateRect(list, nullptr, TRUE);
}

// Draws one entry for WM_DRAWITEM, with the mark taken from the model's list rather than from the
// item data. An itemID of -1 comes when there is no entry to draw.
void WizardWindow::DrawEntry(const DRAWITEMSTRUCT& item) {
  const auto& items = form_.CheckListItems();
  if (item.itemID == static_cast<UINT>(-1)) return;
  const HDC dc = item.hDC;
  const RECT& r = item.rcItem;
  ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOW));
  // An entry the list holds but the model does not is drawn unchecked and unlocked.
  const bool known = item.itemID < items.size();
  const bool checked = known && items[item.itemID].checked;
  const bool locked = known && !items[item.itemID].enabled;

  // The mark, centred in its area.
  const int box = std::min(kCheckListItemHeight - 2, 13);
  // With a 14-pixel entry, box = min(12, 13) = 12, which puts the mark 2 pixels in from the left
  // and 1 pixel down inside the 16-pixel area.
  RECT mark{r.left + (kCheckMarkWidth - box) / 2, r.top + (r.bottom - r.top - box) / 2, 0, 0};
  mark.right = mark.left + box;
  mark.bottom = mark.top + box;
  ::DrawFrameControl(dc, &mark, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (checked ? DFCS_CHECKED : 0) | (locked ? DFCS_INACTIVE : 0));

  // The text, greyed for a locked entry, highlighted when selected (readable either way).
  std::wstring text(static_cast<std::size_t>(
                        std::max<LRESULT>(::SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0), 0)) + 1,
                    L'\0');
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(
      ::SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data())), 0)));
  // The text starts 2 pixels past the mark's area; the selection highlight covers only the text.
  RECT textRect{r.left + kCheckMarkWidth + 2, r.top, r.right, r.bottom};
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  if (selected) ::FillRect(dc, &textRect, ::GetSysColorBrush(COLOR_HIGHLIGHT));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : locked ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
  RECT inner = textRect;
  inner.left += 2;
  ::DrawTextW(dc, text.c_str(), -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &textRect);
}

// ---- The model's requests -------------------------------------------------------------------

void WizardWindow::ShowModal() {
  // Runs its own loop until closing_ is set. If nothing can be created, the model is told at once
  // that the wizard is over.
  if (!Create()) {
    form_.UpdateDone();  // nothing can be shown: the wizard ends
    return;
  }
  ::ShowWindow(window_, SW_SHOW);
  ::UpdateWindow(window_);
  ::SetForegroundWindow(window_);
  MSG msg;
  while (!closing_) {
    // Blocks until a message comes; CloseWindow posts WM_NULL so that a set flag is seen.
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // -1 is a GetMessageW failure: the loop ends and the window is destroyed.
    if (got == -1) break;
    if (got == 0) {
      // The application is asked to end (the restart does so): the window closes.
      quit_ = true;
      quitCode_ = static_cast<int>(msg.wParam);
      // The loop goes on only when the model refused and did not call CloseWindow meanwhile; the
      // quit stays remembered either way.
      if (!form_.FormCloseQuery() && !closing_) continue;
      break;
    }
    Dispatch(msg);
  }
  Destroy();
  // The WM_QUIT taken from the queue is put back with its code, so an enclosing loop also ends.
  if (quit_) ::PostQuitMessage(quitCode_);
}

void WizardWindow::CloseWindow() {
  // Only a flag, so the window is not destroyed under a handler that is still running.
  closing_ = true;
  // Wakes the loop so that it sees the end; the window goes when control returns to it.
  if (window_) ::PostMessageW(window_, WM_NULL, 0, 0);
}

void WizardWindow::Focus(WizardControl control) {
  if (const HWND h = Hwnd(control)) ::SetFocus(h);
}

void WizardWindow::SetHourglass(bool on) {
  // The flag makes WM_SETCURSOR keep the wait cursor while the mouse moves; SetCursor changes it
  // at once.
  hourglass_ = on;
  ::SetCursor(::LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void WizardWindow::ShowMessage(const std::string& text) {
  const std::string& title = messageTitle_.empty() ? form_.Caption : messageTitle_;
  ::MessageBoxW(window_, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

void WizardWindow::ShowError(const std::string& text) {
  const std::string& title = messageTitle_.empty() ? form_.Caption : messageTitle_;
  ::MessageBoxW(window_, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONERROR);
}

// Measures one line in pixels with the wizard font. With no control window, GetDC(nullptr) gives
// the screen's DC, which is why EnsureFont runs first. Returns 0 when no DC is had.
int WizardWindow::TextWidth(WizardControl control, const std::string& text) {
  EnsureFont();
  const HWND h = Hwnd(control);
  const HDC dc = ::GetDC(h);
  if (!dc) return 0;
  const HGDIOBJ old = ::SelectObject(dc, font_);
  const std::wstring wide = Widen(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(h, dc);
  return size.cx;
}

// The shell's "open" verb starts the program associated with the file; the result is not checked.
void WizardWindow::OpenInEditor(const std::string& path) {
  ::ShellExecuteW(window_, L"open", Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Milliseconds since boot; the value wraps after about 49.7 days, and the unsigned difference of
// two readings stays right across the wrap.
std::uint32_t WizardWindow::TickCount() { return ::GetTickCount(); }

void WizardWindow::ProcessMessages(int maxWaitMs) {
  MSG msg;
  // Waits up to maxWaitMs only when the queue is empty, and never when it is 0.
  // MWMO_INPUTAVAILABLE also wakes for input already queued but seen.
  if (maxWaitMs > 0 && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(maxWaitMs), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  // Then dispatches every pending message, so the window stays responsive between the steps of a
  // long task.
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Asked to end while a step runs: the close waits for the step; the request is
      // passed on once the window is gone.
      quit_ = true;
      quitCode_ = static_cast<int>(msg.wParam);
      (void)form_.FormCloseQuery();
      // The rest of the queue is left for a later call or for ShowModal's loop.
      break;
    }
    Dispatch(msg);
  }
}

// ---- Events ----------------------------------------------------------------------------------

void WizardWindow::Dispatch(MSG& msg) {
  // Gives Tab, the arrow keys, Enter (through DM_GETDEFID) and Escape their dialog meaning; a
  // message it handles is not dispatched again.
  if (window_ && ::IsDialogMessageW(window_, &msg)) return;
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
}

void WizardWindow::Close() {
  // The title-bar close only asks the model; the window goes when the model calls CloseWindow.
  if (!closing_) (void)form_.FormCloseQuery();
}

void WizardWindow::Command(int id, int code) {
  // Menu entries: only while their text view is shown.
  if (id == kViewinNotepad1Id || id == kViewinNotepad2Id) {
    const C memo = id == kViewinNotepad1Id ? C::WhatsNewMemo : C::EULAMemo;
    if (!form_.Control(memo).visible || !OnShownPage(memo)) return;
    if (id == kViewinNotepad1Id) {
      form_.ViewinNotepad1Click();
    } else {
      form_.ViewinNotepad2Click();
    }
    return;
  }
  // Any other notification, such as an edit's change notices, is dropped.
  if (code != BN_CLICKED) return;
  C control{};
  bool found = false;
  // Finds the control by a linear search over the enum's IDs.
  for (int i = 0; i < kWizardControlCount && !found; ++i) {
    if (ControlId(static_cast<C>(i)) == id) {
      control = static_cast<C>(i);
      found = true;
    }
  }
  if (!found) return;
  // A click counts only on a control the user can see and use.
  const ControlState& s = form_.Control(control);
  if (!s.enabled || !s.visible || !OnShownPage(control)) return;
  switch (control) {
    case C::StartButton: form_.StartButtonClick(); break;
    case C::ControlButton: form_.ControlButtonClick(); break;
    case C::NewButton: form_.NewButtonClick(); break;
    case C::RAccept:
    // Both radio buttons go to one handler, which is told which one was clicked.
    case C::RNoAccept: form_.RAcceptClick(control); break;
    case C::EULAButton: form_.EULAButtonClick(); break;
    case C::FilesButton: form_.FilesButtonClick(); break;
    case C::CancelButton: form_.CancelButtonClick(); break;
    case C::RestartButton: form_.RestartButtonClick(); break;
    default: break;
  }
}

void WizardWindow::ShowContextMenu(WizardControl memo, WizardControl entry, HWND control, LPARAM at) {
  if (!form_.Control(memo).visible || !OnShownPage(memo)) return;
  // at holds screen coordinates from WM_CONTEXTMENU, and -1 when the menu was asked for from the
  // keyboard.
  POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  if (at == -1) {
    // From the keyboard: at the text view's corner.
    RECT r{};
    ::GetWindowRect(control, &r);
    p = POINT{r.left + 4, r.top + 4};
  }
  const HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(ControlId(entry)), Widen(form_.Control(entry).text).c_str());
  // TPM_RETURNCMD makes TrackPopupMenu return the chosen ID, or 0 when the menu is dismissed,
  // instead of posting WM_COMMAND; TPM_NONOTIFY suppresses its notifications.
  const int chosen = static_cast<int>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, window_, nullptr));
  ::DestroyMenu(menu);
  // Command checks again that the view is shown, since the page may change while the menu is open.
  if (chosen != 0) Command(chosen, 0);
}

void WizardWindow::ToggleEntry(int index) {
  const auto& items = form_.CheckListItems();
  // Rejects indexes out of range, including -1 from LB_GETCURSEL when nothing is selected.
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  // The model decides: a mandatory entry keeps its mark.
  form_.CheckListBox1ClickCheck(index, !items[static_cast<std::size_t>(index)].checked);
}

// One static procedure for the class; the object pointer is kept in GWLP_USERDATA from WM_NCCREATE
// on.
LRESULT CALLBACK WizardWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<WizardWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<WizardWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that come while window_ does not name this window, during creation or after Destroy,
  // get only default handling.
  if (!self || self->window_ != window) return ::DefWindowProcW(window, message, wParam, lParam);
  try {
    return self->OnMessage(message, wParam, lParam);
  } catch (...) {
    // Nothing may leave a window procedure; a failing handler ends the wizard.
    self->closing_ = true;
    return 0;
  }
}

LRESULT WizardWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // A WM_COMMAND from a menu or an accelerator carries no control handle and is treated as a
      // click.
      Command(LOWORD(wParam), lParam == 0 ? BN_CLICKED : HIWORD(wParam));
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ACTIVATE:
      // Remembers which child had the focus when the wizard is deactivated.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus && ::IsChild(window_, focus)) lastFocus_ = focus;
        return 0;
      }
      ::PostMessageW(window_, kActivateMessage, 0, 0);
      // On activation the focus goes back to that child if it still exists, is visible and is
      // enabled; returning 0 keeps DefWindowProcW from setting the focus itself.
      if (lastFocus_ && ::IsWindow(lastFocus_) && ::IsWindowVisible(lastFocus_) && ::IsWindowEnabled(lastFocus_))
        ::SetFocus(lastFocus_);
      return 0;
    case kActivateMessage:
      // Skipped once closing has begun.
      if (!closing_) form_.FormActivate();
      return 0;
    case DM_GETDEFID: {
      // IsDialogMessageW asks this when Enter is pressed; the start button is the default only
      // while the model marks it so and it can be used, and otherwise Enter has no default.
      const ControlState& start = form_.Control(C::StartButton);
      if (start.isDefault && start.visible && start.enabled && OnShownPage(C::StartButton))
        return MAKELRESULT(kStartButtonId, DC_HASDEFID);
      return 0;
    }
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (measure->CtlType != ODT_LISTBOX) break;
      // The same height as LB_SETITEMHEIGHT in CreateControls; WM_MEASUREITEM arrives while the
      // list is being created, before that call.
      measure->itemHeight = kCheckListItemHeight;
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType != ODT_LISTBOX) break;
      DrawEntry(*item);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      // Read-only text views keep the white of a text, as a viewer does.
      const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (id == kWhatsNewMemoId || id == kEULAMemoId) {
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    }
    case WM_SETCURSOR:
      // Keeps the wait cursor over the whole window while a long step runs.
      if (hourglass_) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK WizardWindow::ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self) noexcept {
  try {
    bool handled = false;
    // dwRefData carries the WizardWindow; only messages that HandleControl marks as handled bypass
    // default processing.
    const LRESULT result = reinterpret_cast<WizardWindow*>(self)->HandleControl(control, message, wParam, lParam,
                                                                                handled);
    if (handled) return result;
  } catch (...) {
    return 0;
  }
  // The subclass is removed on the control's last message.
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(control, ControlProc, 1);
  return ::DefSubclassProc(control, message, wParam, lParam);
}

LRESULT WizardWindow::HandleControl(HWND control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  const int id = ::GetDlgCtrlID(control);
  if (id == kWhatsNewMemoId || id == kEULAMemoId) {
    if (message == WM_CONTEXTMENU) {
      handled = true;
      if (id == kWhatsNewMemoId) {
        ShowContextMenu(C::WhatsNewMemo, C::ViewinNotepad1, control, lParam);
      } else {
        ShowContextMenu(C::EULAMemo, C::ViewinNotepad2, control, lParam);
      }
    }
    return 0;
  }
  if (id != kCheckListBox1Id) return 0;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Select as usual, then a click on the mark changes it.
      const LRESULT result = ::DefSubclassProc(control, message, wParam, lParam);
      handled = true;
      const LRESULT hit = ::SendMessageW(control, LB_ITEMFROMPOINT, 0, lParam);
      if (HIWORD(hit) == 0 && GET_X_LPARAM(lParam) < kCheckMarkWidth) ToggleEntry(LOWORD(hit));
      return result;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        handled = true;
        // Other keys are not marked as handled, so the list still handles them.
        ToggleEntry(static_cast<int>(::SendMessageW(control, LB_GETCURSEL, 0, 0)));
      }
      return 0;
    case WM_CHAR:
      if (wParam == L' ') handled = true;  // the space bar toggles; it does not search
      return 0;
    case WM_GETDLGCODE:
      // The space bar belongs to the list, not to the dialog navigation.
      return 0;
    default:
      return 0;
  }
}

WizardViewFactory WizardWindowFactory(std::string messageTitle) {
  // The title is captured by value; each call makes a new window for the form given, which must
  // outlive it.
  return [messageTitle = std::move(messageTitle)](TUpdateWizardForm& form) -> std::unique_ptr<WizardView> {
    return std::make_unique<WizardWindow>(form, messageTitle);
  };
}

}  // namespace lf::updater::win32
