/*
 * Builds a coloured strip window that holds a left toolbar, a right toolbar and one static control
 * per text item, all of them children of the strip. The constructor draws four glyphs twice, once
 * in white and once dimmed, into two image lists whose indices follow the Glyph order. It then
 * adds each non-text item as a toolbar button. The strip's messages reach Handle through the
 * object pointer kept in GWLP_USERDATA. Handle paints the background, colours the statics and the
 * toolbars, forwards button clicks and drop-down menu picks to onCommand, and answers tooltip
 * requests from each item's hint. The setters address items by their index in the constructor's
 * list, and Layout places everything against the width that SetBounds stores.
 */
#include "title_bar.h"

#include <commctrl.h>

#include <utility>

#include "common/text.h"

namespace lf::client::win32 {

namespace {

constexpr wchar_t kStripClass[] = L"LFTitleBar";
constexpr COLORREF kStripColour = RGB(36, 94, 150);
constexpr COLORREF kGlyphColour = RGB(255, 255, 255);
// Disabled buttons: the glyph dimmed towards the strip, still visible on it.
constexpr COLORREF kDisabledGlyphColour = RGB(122, 156, 190);
// DrawGlyph fills each bitmap's ground with this magenta, and ImageList_AddMasked turns every
// pixel of this colour into mask, so the ground is transparent on the strip.
constexpr COLORREF kMaskColour = RGB(255, 0, 255);
constexpr int kGlyphSize = 16;
constexpr int kButtonWidth = 26;
// Layout centres the toolbars with this height: (28 - 22) / 2 puts them 3 pixels below the top of
// the strip.
constexpr int kButtonHeight = 22;

// One glyph drawn on a magenta ground, the mask colour of the image list.
HBITMAP DrawGlyph(HDC screen, Glyph glyph, COLORREF colour) {
  // Draws on a new bitmap in the screen's format. The bitmap is selected out of the DC before it
  // is returned, so the caller can add it to an image list, and the caller must delete it.
  const HDC dc = ::CreateCompatibleDC(screen);
  const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, kGlyphSize, kGlyphSize);
  const HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
  const HBRUSH ground = ::CreateSolidBrush(kMaskColour);
  RECT all{0, 0, kGlyphSize, kGlyphSize};
  ::FillRect(dc, &all, ground);
  ::DeleteObject(ground);
  const HBRUSH ink = ::CreateSolidBrush(colour);
  // The 2-pixel pen weights the outlines and the gear's teeth; the brush fills the polygons,
  // ellipses and shafts.
  const HPEN pen = ::CreatePen(PS_SOLID, 2, colour);
  const HGDIOBJ oldBrush = ::SelectObject(dc, ink);
  const HGDIOBJ oldPen = ::SelectObject(dc, pen);
  switch (glyph) {
    case Glyph::Back: {
      const POINT head[] = {{2, 8}, {8, 2}, {8, 14}};
      ::Polygon(dc, head, 3);
      // The head's base lies at x = 8, so the shaft from 8 to 14 continues it to the right;
      // Forward mirrors both parts.
      RECT shaft{8, 6, 14, 11};
      ::FillRect(dc, &shaft, ink);
      break;
    }
    case Glyph::Forward: {
      const POINT head[] = {{14, 8}, {8, 2}, {8, 14}};
      ::Polygon(dc, head, 3);
      RECT shaft{2, 6, 8, 11};
      ::FillRect(dc, &shaft, ink);
      break;
    }
    case Glyph::Refresh: {
      ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
      // Three quarters of a ring, open at the upper right, the arrow head at its top end.
      ::Arc(dc, 2, 2, 14, 14, 8, 2, 14, 6);
      ::SelectObject(dc, ink);
      // Ink is selected back before this point so that the triangle at the arc's open end is
      // filled.
      const POINT head[] = {{9, 0}, {14, 4}, {8, 7}};
      ::Polygon(dc, head, 3);
      break;
    }
    case Glyph::Settings: {
      // A gear: a ring with eight teeth.
      const POINT teeth[][2] = {{{8, 1}, {8, 15}}, {{1, 8}, {15, 8}}, {{3, 3}, {13, 13}}, {{13, 3}, {3, 13}}};
      // Four lines through the centre give eight tooth ends, and the ellipse drawn after them
      // covers their inner parts.
      for (const auto& t : teeth) {
        ::MoveToEx(dc, t[0].x, t[0].y, nullptr);
        ::LineTo(dc, t[1].x, t[1].y);
      }
      ::Ellipse(dc, 3, 3, 13, 13);
      // The hole is painted in the mask colour with no pen, so it becomes transparent in the image
      // list instead of showing as ink.
      const HBRUSH hole = ::CreateSolidBrush(kMaskColour);
      ::SelectObject(dc, hole);
      ::SelectObject(dc, ::GetStockObject(NULL_PEN));
      ::Ellipse(dc, 6, 6, 11, 11);
      ::SelectObject(dc, ink);
      ::DeleteObject(hole);
      break;
    }
    // Leaves a bitmap that is fully masked; the constructor never asks for this case.
    case Glyph::None:
      break;
  }
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
  ::DeleteObject(pen);
  ::DeleteObject(ink);
  ::SelectObject(dc, oldBitmap);
  ::DeleteDC(dc);
  return bitmap;
}

void RegisterStripClass() {
  // The static local runs the registration once per process, when the first TitleBar is built; its
  // result is not checked.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window below
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kStripClass;
    return ::RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

// Both toolbars share the two image lists that the TitleBar owns. CCS_NORESIZE and
// CCS_NOPARENTALIGN let Layout place and size the toolbars, instead of each control docking itself
// to the strip.
HWND MakeToolbar(HWND parent, HIMAGELIST images, HIMAGELIST disabledImages) {
  const HWND toolbar = ::CreateWindowExW(
      0, TOOLBARCLASSNAMEW, L"",
      WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | TBSTYLE_TRANSPARENT | CCS_NODIVIDER |
          CCS_NORESIZE | CCS_NOPARENTALIGN,
      0, 0, 0, 0, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  ::SendMessageW(toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
  ::SendMessageW(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  // The common controls' own greying of a white glyph can leave nothing visible on the
  // strip, so disabled buttons get glyphs of their own.
  ::SendMessageW(toolbar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabledImages));
  ::SendMessageW(toolbar, WM_SETFONT, reinterpret_cast<WPARAM>(ClientFont()), FALSE);
  return toolbar;
}

// Measures the width of the toolbar's content as the largest right edge among its buttons. A
// button whose TB_GETITEMRECT fails adds nothing, and a toolbar with no buttons gives 0.
int ToolbarWidth(HWND toolbar) {
  const int count = static_cast<int>(::SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
  int width = 0;
  for (int i = 0; i < count; ++i) {
    RECT r{};
    if (::SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)))
      width = std::max(width, static_cast<int>(r.right));
  }
  return width;
}

}  // namespace

HFONT ClientFont() {
  // Created on first use and kept for the life of the process. If the system metrics cannot be
  // read or the font cannot be made, the stock GUI font is returned instead.
  static const HFONT font = [] {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      if (const HFONT made = ::CreateFontIndirectW(&metrics.lfMessageFont)) return made;
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

TitleBar::TitleBar(HWND parent, std::vector<TitleItem> items, std::function<void(int)> onCommand)
    : items_(std::move(items)), onCommand_(std::move(onCommand)) {
  RegisterStripClass();
  background_ = ::CreateSolidBrush(kStripColour);
  // Text items use a bold copy of ClientFont, which this object owns and deletes in its
  // destructor.
  LOGFONTW bold{};
  ::GetObjectW(ClientFont(), sizeof bold, &bold);
  bold.lfWeight = FW_BOLD;
  font_ = ::CreateFontIndirectW(&bold);
  // The strip is created with width 0 and gets its size from SetBounds. WS_CLIPCHILDREN keeps the
  // strip's background fill from painting over its children.
  strip_ = ::CreateWindowExW(0, kStripClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, kHeight, parent,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SetWindowLongPtrW(strip_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(strip_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StripProc));

  images_ = ::ImageList_Create(kGlyphSize, kGlyphSize, ILC_COLOR24 | ILC_MASK, 4, 0);
  disabledImages_ = ::ImageList_Create(kGlyphSize, kGlyphSize, ILC_COLOR24 | ILC_MASK, 4, 0);
  const HDC screen = ::GetDC(nullptr);
  for (Glyph g : {Glyph::Back, Glyph::Forward, Glyph::Refresh, Glyph::Settings}) {
    // Each glyph goes into both lists in the same turn, so glyph g lands at index g - 1 in each
    // list; for example Refresh, value 3, lands at index 2.
    for (const auto& [list, colour] : {std::pair{images_, kGlyphColour}, std::pair{disabledImages_, kDisabledGlyphColour}}) {
      const HBITMAP bitmap = DrawGlyph(screen, g, colour);
      ::ImageList_AddMasked(list, bitmap, kMaskColour);
      ::DeleteObject(bitmap);
    }
  }
  ::ReleaseDC(nullptr, screen);

  left_ = MakeToolbar(strip_, images_, disabledImages_);
  right_ = MakeToolbar(strip_, images_, disabledImages_);
  for (HWND toolbar : {left_, right_}) ::SendMessageW(toolbar, TB_SETBUTTONSIZE, 0, MAKELPARAM(kButtonWidth, kButtonHeight));

  // texts_ stays parallel to items_, with one slot per item and null for buttons, which is how the
  // setters tell the kinds apart.
  texts_.assign(items_.size(), nullptr);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    TitleItem& item = items_[i];
    if (item.kind == TitleItem::Kind::Text) {
      texts_[i] = ::CreateWindowExW(0, L"STATIC", Widen(item.caption).c_str(),
                                    WS_CHILD | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS |
                                        (item.visible ? WS_VISIBLE : 0),
                                    0, 0, item.width, 23, strip_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)),
                                    ::GetModuleHandleW(nullptr), nullptr);
      ::SendMessageW(texts_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
      continue;
    }
    TBBUTTON button{};
    // Glyph values start with Back = 1, matching the order of the image lists, so Settings, value
    // 4, maps to image 3. Glyph::None shows no image.
    button.iBitmap = item.glyph == Glyph::None ? I_IMAGENONE : static_cast<int>(item.glyph) - 1;
    button.idCommand = item.id;
    button.fsState = static_cast<BYTE>(TBSTATE_ENABLED | (item.visible ? 0 : TBSTATE_HIDDEN));
    button.fsStyle = static_cast<BYTE>(item.kind == TitleItem::Kind::DropDown ? (BTNS_WHOLEDROPDOWN | BTNS_SHOWTEXT |
                                                                                  BTNS_AUTOSIZE)
                                                                               : BTNS_BUTTON);
    // Plain buttons get no label (iString 0) and show only their glyph; a drop-down button shows
    // its caption next to its glyph.
    std::wstring label = Widen(item.caption);
    label.push_back(L'\0');
    button.iString = item.kind == TitleItem::Kind::DropDown ? reinterpret_cast<INT_PTR>(label.c_str()) : 0;
    ::SendMessageW(ToolbarOf(item), TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
  }
}

TitleBar::~TitleBar() {
  // Clearing the pointer sends any later message to the strip on to DefWindowProcW instead of to
  // this object.
  if (strip_ && ::IsWindow(strip_)) ::SetWindowLongPtrW(strip_, GWLP_USERDATA, 0);
  if (images_) ::ImageList_Destroy(images_);
  if (disabledImages_) ::ImageList_Destroy(disabledImages_);
  if (background_) ::DeleteObject(background_);
  if (font_) ::DeleteObject(font_);
}

// Stores the width that Layout measures against; the strip's height is always kHeight.
void TitleBar::SetBounds(int x, int y, int width) {
  width_ = width;
  ::MoveWindow(strip_, x, y, width, kHeight, TRUE);
  Layout();
}

// For example, with width_ 400, a left toolbar 52 wide and a right toolbar 26 wide: the left
// toolbar sits at x 4 and the right at 400 - 26 - 4 = 370. The first text item starts at x 62 with
// room 400 - 26 - 12 - 62 = 300, so it is 300 wide unless its own width is larger.
void TitleBar::Layout() {
  const int top = (kHeight - kButtonHeight) / 2;
  const int leftWidth = ToolbarWidth(left_);
  const int rightWidth = ToolbarWidth(right_);
  ::MoveWindow(left_, 4, top, leftWidth, kButtonHeight, TRUE);
  ::MoveWindow(right_, width_ - rightWidth - 4, top, rightWidth, kButtonHeight, TRUE);
  // Text items follow the left buttons and take the room up to the right buttons.
  int x = 4 + leftWidth + 6;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!texts_[i]) continue;
    const int room = width_ - rightWidth - 12 - x;
    ::MoveWindow(texts_[i], x, (kHeight - 23) / 2, std::max(items_[i].width, room), 23, TRUE);
    x += std::max(items_[i].width, room);
  }
}

// Indices outside the item list are ignored here and in the other setters. Only a text item's
// window shows the new caption at once; for a button only the stored caption changes.
void TitleBar::SetCaption(int index, const std::string& caption) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  items_[index].caption = caption;
  if (texts_[index]) ::SetWindowTextW(texts_[index], Widen(caption).c_str());
}

// The hint is only stored here; the tooltip fetches it through TTN_GETDISPINFOW each time it asks,
// so it picks up the new hint.
void TitleBar::SetHint(int index, const std::string& hint) {
  if (index >= 0 && index < static_cast<int>(items_.size())) items_[index].hint = hint;
}

// Text items are enabled as windows and buttons through their toolbar by command ID. The enabled
// state is not kept in items_.
void TitleBar::SetEnabled(int index, bool enabled) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  if (texts_[index])
    ::EnableWindow(texts_[index], enabled);
  else
    ::SendMessageW(ToolbarOf(items_[index]), TB_ENABLEBUTTON, static_cast<WPARAM>(items_[index].id), enabled);
}

void TitleBar::SetVisible(int index, bool visible) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  items_[index].visible = visible;
  if (texts_[index])
    ::ShowWindow(texts_[index], visible ? SW_SHOWNA : SW_HIDE);
  else
    ::SendMessageW(ToolbarOf(items_[index]), TB_HIDEBUTTON, static_cast<WPARAM>(items_[index].id), !visible);
  // Showing or hiding a button changes its toolbar's width, so Layout moves the right toolbar and
  // resizes the text items again.
  Layout();
}

bool TitleBar::Visible(int index) const {
  return index >= 0 && index < static_cast<int>(items_.size()) && items_[index].visible;
}

// Before the constructor stores the pointer and after the destructor clears it, every message gets
// default handling.
LRESULT CALLBACK TitleBar::StripProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TitleBar*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) return self->Handle(message, wParam, lParam);
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TitleBar::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT r{};
      ::GetClientRect(strip_, &r);
      ::FillRect(reinterpret_cast<HDC>(wParam), &r, background_);
      return 1;
    }
    // Static controls ask their parent for colours here; white text on a transparent ground, with
    // the strip's brush, makes the text items blend into the strip.
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetTextColor(dc, RGB(255, 255, 255));
      ::SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(background_);
    }
    // A toolbar reports a button click as WM_COMMAND with its own handle in lParam and the command
    // ID in the low word. Any other WM_COMMAND falls through to default handling.
    case WM_COMMAND:
      if (lParam && (reinterpret_cast<HWND>(lParam) == left_ || reinterpret_cast<HWND>(lParam) == right_)) {
        if (onCommand_) onCommand_(LOWORD(wParam));
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // The toolbar's tooltip asks with idFrom set to the command ID. Text items are skipped
      // because their id is a control ID that may equal a button's command ID.
      if (header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        for (const TitleItem& item : items_) {
          if (item.kind != TitleItem::Kind::Text && static_cast<UINT_PTR>(item.id) == header->idFrom) {
            static std::wstring text;  // must outlive this notification
            text = Widen(item.hint);
            info->lpszText = text.data();
          }
        }
        return 0;
      }
      // A drop-down button sends no command of its own. Its menu is built from item.menu and
      // opened right-aligned under the button's bottom-right corner. With TPM_RETURNCMD the picked
      // ID is the return value, 0 when the menu is dismissed, and only a nonzero ID reaches
      // onCommand.
      if (header->code == TBN_DROPDOWN) {
        const auto* drop = reinterpret_cast<const NMTOOLBARW*>(lParam);
        for (const TitleItem& item : items_) {
          if (item.id != drop->iItem || item.menu.empty()) continue;
          const HMENU menu = ::CreatePopupMenu();
          for (const auto& [id, caption] : item.menu)
            ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(id), Widen(caption).c_str());
          RECT r = drop->rcButton;
          ::MapWindowPoints(drop->hdr.hwndFrom, nullptr, reinterpret_cast<POINT*>(&r), 2);
          const int chosen = static_cast<int>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTALIGN, r.right, r.bottom,
                                                               0, strip_, nullptr));
          ::DestroyMenu(menu);
          if (chosen && onCommand_) onCommand_(chosen);
        }
        return TBDDRET_DEFAULT;
      }
      // Both toolbars first fill their whole area with the strip colour, then draw each button in
      // the default way with white text and no edges.
      if (header->code == NM_CUSTOMDRAW && (header->hwndFrom == left_ || header->hwndFrom == right_)) {
        auto* draw = reinterpret_cast<NMTBCUSTOMDRAW*>(lParam);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
          ::FillRect(draw->nmcd.hdc, &draw->nmcd.rc, background_);
          return CDRF_NOTIFYITEMDRAW;
        }
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
          draw->clrText = RGB(255, 255, 255);
          return TBCDRF_NOEDGES | CDRF_DODEFAULT;
        }
        return CDRF_DODEFAULT;
      }
      break;
    }
    default:
      break;
  }
  // Messages not handled above get default handling for the strip.
  return ::DefWindowProcW(strip_, message, wParam, lParam);
}

}  // namespace lf::client::win32
