/*
 * Builds the Win32 windows that show the client's core windows: the login, main and popup browser
 * frames and the settings and share dialogs. BrowserFrame puts a browser control under an optional
 * title strip and passes the control's events on to the core window it was built for. WindowBase
 * links each window to its frame object through GWLP_USERDATA, so messages reach member functions.
 * Win32Host owns the frames, runs the main message loop and the nested modal loops, and offers
 * each message to the current browser control first so its keys and tab moves work. Popup frames
 * are deleted when their window is destroyed; login and share frames stay until the host goes.
 * CreateMain comes before the other views, which take the main window as owner.
 */
#include "client_windows.h"

#include <commctrl.h>
#include <mshtmhst.h>

#include "client/design.h"
#include "client/settings_dialog.h"
#include "client/texts.h"
#include "common/text.h"
#include "page_bridge.h"

namespace lf::client::win32 {

namespace frames {

// Host flags for every browser frame: no sunken border, no host scroll bars, autocomplete in forms
// and themed controls.
constexpr DWORD kHostFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO |
                             DOCHOSTUIFLAG_ENABLE_FORMS_AUTOCOMPLETE | DOCHOSTUIFLAG_THEME;
// Popups add flat scroll bars to the shared flags.
constexpr DWORD kPopupHostFlags = kHostFlags | DOCHOSTUIFLAG_FLAT_SCROLLBAR;

// No thick frame and no minimise or maximise box, so windows of this style keep the size they are
// built with.
constexpr DWORD kFixedDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// The outer size for a client size in a window of this style.
SIZE OuterSize(DWORD style, DWORD exStyle, int width, int height) {
  // The rectangle starts at the origin, so after the adjustment its width and height are the outer
  // size; FALSE means no menu bar is counted.
  RECT r{0, 0, width, height};
  ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return {r.right - r.left, r.bottom - r.top};
}

// Centres a window on another window, or on the screen's work area when there is none
// (or it is not shown).
void CentreOn(HWND window, HWND on) {
  // A hidden or minimised window gives no usable rectangle, so the work area is used; if even that
  // query fails, the whole primary screen is used.
  RECT area{};
  if (on && ::IsWindowVisible(on) && !::IsIconic(on))
    ::GetWindowRect(on, &area);
  else if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
    area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  RECT r{};
  ::GetWindowRect(window, &r);
  const int w = r.right - r.left;
  // Example: an area from 0 to 1920 wide and a window 800 wide give a left edge of 560. Only the
  // top is clamped at 0, so a window taller than the area keeps its caption on screen.
  const int h = r.bottom - r.top;
  ::SetWindowPos(window, nullptr, area.left + (area.right - area.left - w) / 2,
                 std::max(0L, area.top + (area.bottom - area.top - h) / 2), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Null when the view is not one of this file's frames; every caller checks for that.
FrameCommon* FrameOf(WindowView& view) { return dynamic_cast<FrameCommon*>(&view); }

// A frame whose window procedure is a member function.
class WindowBase {
 protected:
  // MakeWindow passes the frame as the creation parameter, and WM_NCCREATE stores it. Any message
  // that comes before, or after the link is cleared, finds no frame and gets the default handling.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowBase*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    // WM_NCDESTROY is the window's last message. The link is cleared first and the frame is not
    // touched after Destroyed, since that call may free it.
    if (message == WM_NCDESTROY) {
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      self->Destroyed();  // may delete the frame
      return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->OnMessage(window, message, wParam, lParam);
  }
  // Each class name is registered once per process; later frames of the same kind find it already
  // present and reuse it.
  static void RegisterClass(const wchar_t* name) {
    WNDCLASSEXW wc{};
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), name, &wc)) return;
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpszClassName = name;
    ::RegisterClassExW(&wc);
  }
  // Windows start at the default position with the outer size that fits the requested client area;
  // each constructor centres its window afterwards.
  HWND MakeWindow(const wchar_t* cls, const std::string& caption, DWORD style, DWORD exStyle, int clientWidth,
                  int clientHeight, HWND owner) {
    RegisterClass(cls);
    const SIZE outer = OuterSize(style, exStyle, clientWidth, clientHeight);
    return ::CreateWindowExW(exStyle, cls, Widen(caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, outer.cx,
                             outer.cy, owner, nullptr, ::GetModuleHandleW(nullptr), this);
  }
  virtual LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void Destroyed() {}

 public:
  virtual ~WindowBase() = default;
};

// A client window around a browser control, with an optional title strip above it.
template <class View>
class BrowserFrame : public View, public FrameCommon, public BrowserEvents, protected WindowBase {
 public:
  // origin_ is cleared first, so bridge objects that are still alive report an empty address.
  // pages_ goes before the control it was built over. The link is cleared before DestroyWindow, so
  // destruction messages no longer reach this half-destroyed frame.
  ~BrowserFrame() override {
    if (origin_) *origin_ = nullptr;
    pages_.reset();
    browser_.reset();
    title_.reset();
    if (window_ && ::IsWindow(window_)) {
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      ::DestroyWindow(window_);
    }
  }

  // The core works through the factory's browser when one was made, otherwise through the control
  // itself.
  Browser& EwbCore1() override { return pages_ ? *pages_ : *browser_; }
  void Show() override { ::ShowWindow(window_, SW_SHOW); }
  void Hide() override { ::ShowWindow(window_, SW_HIDE); }
  void SetCaption(const std::string& caption) override { ::SetWindowTextW(window_, Widen(caption).c_str()); }

  // Empty defaults; each frame overrides only the events its core window takes.
  void OnNavigateComplete2(const std::string&) override {}
  void OnDocumentComplete() override {}
  void OnCommandStateChange(int, bool) override {}
  IDispatch* OnNewWindow3(const std::string&) override { return nullptr; }

 protected:
  // Derived constructors call this once. The window comes first, because the strip and the control
  // are its children. The strip is made only when items are given. Each bridge keeps its own copy
  // of origin_, so after the frame goes it reads null rather than a freed control.
  void Build(const wchar_t* cls, const std::string& caption, DWORD style, design::Size client, HWND owner,
             DWORD hostFlags, std::vector<TitleItem> items, const PageBrowserFactory& pages) {
    window_ = MakeWindow(cls, caption, style | WS_CLIPCHILDREN, 0, client.width, client.height, owner);
    if (!items.empty())
      title_ = std::make_unique<TitleBar>(window_, std::move(items), [this](int id) { OnTitleCommand(id); });
    browser_ = std::make_unique<IeBrowser>(window_, hostFlags, *this, [origin = origin_]() -> IDispatch* {
      // Each page load gets a new bridge object; its calls name this browser's page.
      return NewPageBridge([origin] { return *origin ? (*origin)->LocationURL() : std::string(); });
    });
    *origin_ = browser_.get();
    if (pages) pages_ = pages(*browser_);
    Layout();
  }

  // Hands the new window to this frame's browser control.
  IDispatch* OwnApplication() {
    IDispatch* app = browser_ ? browser_->Application().get() : nullptr;
    if (app) app->AddRef();
    return app;
  }

  virtual void OnTitleCommand(int) {}
  virtual void OnCloseBox() = 0;

  // Closing goes through OnCloseBox, so each frame chooses whether to hide or destroy its window.
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_SIZE:
        Layout();
        return 0;
      case WM_CLOSE:
        OnCloseBox();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the strip and the browser cover everything
      default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
  }

  // The strip takes TitleBar::kHeight pixels at the top, and the control fills the rest. When the
  // client area is shorter than the strip, the control's height is 0 rather than negative.
  void Layout() {
    if (!window_) return;
    RECT r{};
    ::GetClientRect(window_, &r);
    int top = 0;
    if (title_) {
      title_->SetBounds(0, 0, r.right);
      top = TitleBar::kHeight;
    }
    if (browser_) browser_->SetBounds(0, top, r.right, std::max(0L, r.bottom - top));
  }

  std::unique_ptr<TitleBar> title_;
  std::unique_ptr<Browser> pages_;  // stands in for the control towards the core, when set
  // The browser a bridge object's calls come from; cleared when the frame goes.
  std::shared_ptr<IeBrowser*> origin_ = std::make_shared<IeBrowser*>(nullptr);
};

// ---- TFrmLogin ----------------------------------------------------------------------------

class LoginFrame final : public BrowserFrame<LoginView> {
 public:
  // The items are placed at design's indices, so the core's index-based calls reach the right
  // item. The window is centred on the screen, not on its owner.
  LoginFrame(LoginWindow& core, HWND owner, const PageBrowserFactory& pages) : core_(core) {
    std::vector<TitleItem> items(2);
    items[design::kLoginTitleItem] = {TitleItem::Kind::Text, ids::kLoginTitle, std::string(texts::kLoginTitleText),
                                      "", Glyph::None, false, 66, true, {}};
    items[design::kLoginSettingsItem] = {TitleItem::Kind::Button, ids::kLoginSettings, "",
                                         std::string(texts::kSettingsButtonHint), Glyph::Settings, true, 0, true, {}};
    Build(L"TFrmLogin", std::string(texts::kLoginCaption), kFixedDialogStyle, design::kLoginClient, owner, kHostFlags,
          std::move(items), pages);
    CentreOn(window_, nullptr);
  }

  void SetTitleText(const std::string& text) override { title_->SetCaption(design::kLoginTitleItem, text); }
  // The closed_ guard makes FormClose run only once. The window is only hidden, and the frame
  // stays with the host until the host goes.
  void Close() override {
    if (closed_) return;
    closed_ = true;
    core_.FormClose();
    Hide();
  }

  void OnNavigateComplete2(const std::string& url) override { core_.EwbCore1NavigateComplete2(url); }
  void OnDocumentComplete() override { core_.EwbCore1DocumentComplete(); }
  // When the core accepts the new window, the page opens in this frame's own control.
  IDispatch* OnNewWindow3(const std::string& url) override {
    return core_.EwbCore1NewWindow3(url) ? OwnApplication() : nullptr;
  }

 private:
  void OnTitleCommand(int id) override {
    if (id == ids::kLoginSettings) core_.sTitleBar1Items0Click();
  }
  // The close box goes through Close, so the core sees FormClose.
  void OnCloseBox() override { Close(); }

  LoginWindow& core_;
};

}  // namespace frames

using namespace frames;

// ---- TFrmMain -------------------------------------------------------------------------------

class MainFrame final : public BrowserFrame<MainView> {
 public:
  // The main frame has no title strip and no owner. The balloon is a tracking tool at screen
  // coordinates, so it shows only when activated and only where it is placed. It starts with empty
  // text, and the 360-pixel width makes long text wrap.
  MainFrame(MainWindow& core, const PageBrowserFactory& pages) : core_(core) {
    Build(L"TFrmMain", std::string(texts::kMainCaption), WS_OVERLAPPEDWINDOW, design::kMainClient, nullptr, kHostFlags,
          {}, pages);
    CentreOn(window_, nullptr);
    hint_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_BALLOON | TTS_NOPREFIX |
                              TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = window_;
    tool.lpszText = const_cast<LPWSTR>(L"");
    ::SendMessageW(hint_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(hint_, TTM_SETMAXTIPWIDTH, 0, 360);
  }

  // Posting lets the current handler return first; WM_CLOSE then leads to OnCloseBox and the end
  // of the program.
  void Close() override { ::PostMessageW(window_, WM_CLOSE, 0, 0); }
  // The text stays alive in a local string while the synchronous messages use it. The balloon is
  // put at the horizontal middle, 8 pixels below the client top, converted to screen coordinates;
  // a client area 1200 wide puts it at x 600.
  void ShowHintBalloon(const std::string& title, const std::string& content) override {
    const std::wstring wideTitle = Widen(title);
    std::wstring text = Widen(content);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.lpszText = text.data();
    ::SendMessageW(hint_, TTM_SETTITLEW, TTI_INFO, reinterpret_cast<LPARAM>(wideTitle.c_str()));
    ::SendMessageW(hint_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    RECT r{};
    ::GetClientRect(window_, &r);
    POINT at{r.right / 2, 8};
    ::ClientToScreen(window_, &at);
    ::SendMessageW(hint_, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    ::SendMessageW(hint_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  }
  // The tool is named by the same window and the default id that it was added with.
  void HideHintBalloon() override {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    ::SendMessageW(hint_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
  }

  void OnNavigateComplete2(const std::string& url) override { core_.EwbCore1NavigateComplete2(url); }
  void OnDocumentComplete() override { core_.EwbCore1DocumentComplete(); }
  // The new window opens in the control of the frame that the core chose. There is none when the
  // core gives no view, a view of another kind, or a frame without a control.
  IDispatch* OnNewWindow3(const std::string& url) override {
    WindowView* view = core_.EwbCore1NewWindow3(url);
    FrameCommon* frame = view ? FrameOf(*view) : nullptr;
    if (!frame || !frame->Ie()) return nullptr;
    IDispatch* app = frame->Ie()->Application().get();
    if (app) app->AddRef();
    return app;
  }

 private:
  // Destroying the main window leads to WM_DESTROY and the quit message below.
  void OnCloseBox() override { ::DestroyWindow(window_); }
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DESTROY) {
      ::PostQuitMessage(0);  // closing the main window ends the program
      return 0;
    }
    return BrowserFrame<MainView>::OnMessage(window, message, wParam, lParam);
  }

  MainWindow& core_;
  HWND hint_ = nullptr;
};

namespace frames {

// ---- TFrmBrowser ----------------------------------------------------------------------------

class PopupFrame final : public BrowserFrame<PopupView> {
 public:
  // Five title items: back, forward, refresh, a title text and a share drop-down with three
  // entries. The owner is the main window, so the popup stays above it and is centred on it.
  PopupFrame(PopupWindow& core, Win32Host& host, const PageBrowserFactory& pages) : core_(&core), host_(host) {
    std::vector<TitleItem> items(5);
    items[design::kPopupBackItem] = {TitleItem::Kind::Button, ids::kPopupBack, "", std::string(texts::kBackHint),
                                     Glyph::Back, false, 0, true, {}};
    items[design::kPopupForwardItem] = {TitleItem::Kind::Button, ids::kPopupForward, "",
                                        std::string(texts::kForwardHint), Glyph::Forward, false, 0, true, {}};
    items[design::kPopupRefreshItem] = {TitleItem::Kind::Button, ids::kPopupRefresh, "",
                                        std::string(texts::kRefreshHint), Glyph::Refresh, false, 0, true, {}};
    items[design::kPopupTitleItem] = {TitleItem::Kind::Text, ids::kPopupTitle, std::string(texts::kPopupTitleText),
                                      "", Glyph::None, false, 90, true, {}};
    items[design::kPopupShareItem] = {TitleItem::Kind::DropDown,
                                      ids::kPopupShare,
                                      std::string(texts::kShareButton),
                                      "",
                                      Glyph::None,
                                      true,
                                      54,
                                      false,
                                      {{ids::kShareSina, std::string(texts::kShareSinaWeibo)},
                                       {ids::kShareRenren, std::string(texts::kShareRenren)},
                                       {ids::kShareTencent, std::string(texts::kShareTencentWeibo)}}};
    // Unlike the login frame, this one can be resized and minimised.
    Build(L"TFrmBrowser", std::string(texts::kPopupCaption),
          WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, design::kPopupClient,
          host.MainHandle(), kPopupHostFlags, std::move(items), pages);
    CentreOn(window_, host.MainHandle());
  }

  void Close() override { ::PostMessageW(window_, WM_CLOSE, 0, 0); }
  // Sets the outer size, frame and caption included, not the client size.
  void SetOuterSize(int width, int height) override {
    ::SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // index is one of design's item indices, as placed in the constructor.
  void SetItemCaption(int index, const std::string& caption) override { title_->SetCaption(index, caption); }
  void SetItemHint(int index, const std::string& hint) override { title_->SetHint(index, hint); }
  void SetItemEnabled(int index, bool enabled) override { title_->SetEnabled(index, enabled); }
  void SetItemVisible(int index, bool visible) override { title_->SetVisible(index, visible); }

  // core_ is null once the close box has been handled, while the window can still get events until
  // it is destroyed.
  void OnDocumentComplete() override {
    if (core_) core_->EwbCore1DocumentComplete();
  }
  void OnCommandStateChange(int command, bool enable) override {
    if (core_) core_->EwbCore1CommandStateChange(command, enable);
  }
  IDispatch* OnNewWindow3(const std::string& url) override {
    return core_ && core_->EwbCore1NewWindow3(url) ? OwnApplication() : nullptr;
  }

 private:
  // Drop-down entries arrive here with their own ids, just like the buttons.
  void OnTitleCommand(int id) override {
    if (!core_) return;
    switch (id) {
      case ids::kPopupBack: core_->sTitleBar1Items0Click(); break;
      case ids::kPopupForward: core_->sTitleBar1Items1Click(); break;
      case ids::kPopupRefresh: core_->sTitleBar1Items2Click(); break;
      case ids::kShareSina: core_->N1Click(); break;
      case ids::kShareRenren: core_->nm_renrenClick(); break;
      case ids::kShareTencent: core_->nm_tententClick(); break;
      default: break;
    }
  }
  // core_ is nulled before FormClose, so no event that comes during FormClose or destruction
  // reaches the core.
  void OnCloseBox() override {
    // The core window goes first (its keyboard handler leaves the chain), then the window.
    PopupWindow* core = std::exchange(core_, nullptr);
    if (core) core->FormClose();
    ::DestroyWindow(window_);
  }
  // The core sees each system command; the command then still gets default handling, so moving,
  // minimising and closing keep working.
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SYSCOMMAND && core_) core_->WMsyscommand(static_cast<unsigned>(wParam));
    return BrowserFrame<PopupView>::OnMessage(window, message, wParam, lParam);
  }
  // window_ is nulled first, so the destructor does not destroy the window a second time. Nothing
  // may touch the frame after ReleasePopup.
  void Destroyed() override {
    window_ = nullptr;
    host_.ReleasePopup(*this);  // deletes this frame
  }

  PopupWindow* core_;
  Win32Host& host_;
};

// ---- TFrmsysSet ---------------------------------------------------------------------------

class SettingsFrame final : public SettingsView, public FrameCommon, protected WindowBase {
 public:
  // The group box spans the full width and is 97 pixels high. The label and edit sit inside it,
  // and Save and Cancel sit below it. Every child gets the client font.
  SettingsFrame(SettingsDialog& core, HWND owner) : core_(core) {
    // The face under the group box is the dialog's own: its children are not clipped out.
    window_ = MakeWindow(L"TFrmsysSet", std::string(texts::kSettingsCaption), kFixedDialogStyle & ~WS_CLIPCHILDREN,
                         WS_EX_DLGMODALFRAME,
                         design::kSettingsClient.width, design::kSettingsClient.height, owner);
    const HFONT font = ClientFont();
    // Each control's id travels as its menu handle. The returned handle is kept only for the edit.
    const auto add = [&](const wchar_t* cls, std::string_view text, DWORD style, DWORD exStyle, int x, int y, int w,
                         int h, int id) {
      const HWND control = ::CreateWindowExW(exStyle, cls, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w,
                                             h, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                             ::GetModuleHandleW(nullptr), nullptr);
      ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      return control;
    };
    // GroupBox1 is aligned to the top, so its controls' places are client places too.
    add(L"BUTTON", texts::kSettingsGroup, BS_GROUPBOX, 0, 0, 0, design::kSettingsClient.width, 97, ids::kSettingsGroup);
    add(L"STATIC", texts::kSettingsLabel, SS_LEFT | SS_NOPREFIX, 0, 16, 48, 64, 17, ids::kSettingsLabel);
    // Kept for reading and writing the web root text.
    edit_ = add(L"EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 82, 45, 361, 21, ids::kSettingsEdit);
    add(L"BUTTON", texts::kSettingsSave, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 280, 103, 75, 25, ids::kSettingsSave);
    add(L"BUTTON", texts::kSettingsCancel, BS_PUSHBUTTON | WS_TABSTOP, 0, 375, 103, 75, 25, ids::kSettingsCancel);
    CentreOn(window_, owner);
  }
  ~SettingsFrame() override {
    if (window_ && ::IsWindow(window_)) {
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      ::DestroyWindow(window_);
    }
  }

  // The buffer has room for the terminating null. GetWindowTextW returns the count without it, and
  // the resize trims to that count. Example: "abc" gives a buffer of 4, a count of 3 and the
  // string "abc".
  std::string WebRootText() override {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(edit_, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
  }
  void SetWebRootText(const std::string& text) override { ::SetWindowTextW(edit_, Widen(text).c_str()); }
  // The window is only hidden; the frame belongs to RunSettingsDialog and goes when that returns.
  void Close() override {
    closed_ = true;
    ::ShowWindow(window_, SW_HIDE);
  }

 private:
  // WM_COMMAND carries the control id in its low word. The close box counts as Cancel. DM_GETDEFID
  // names Save as the default button, so Enter taken by IsDialogMessage presses Save.
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_COMMAND:
        if (LOWORD(wParam) == ids::kSettingsSave) {
          core_.btn_saveClick();
          return 0;
        }
        if (LOWORD(wParam) == ids::kSettingsCancel) {
          core_.btn_cancelClick();
          return 0;
        }
        break;
      case WM_CLOSE:
        core_.btn_cancelClick();
        return 0;
      case DM_GETDEFID:
        return MAKELRESULT(ids::kSettingsSave, DC_HASDEFID);
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        // The group box and the label on the dialog's own face colour.
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  SettingsDialog& core_;
  HWND edit_ = nullptr;
};

}  // namespace frames

// ---- TFrmShare ----------------------------------------------------------------------------

class ShareFrame final : public FrameCommon, protected WindowBase {
 public:
  // The tab control covers the whole client area. Tabs are inserted in the order Sina, Tencent,
  // Renren, and SelectTab's index follows that order.
  explicit ShareFrame(HWND owner) {
    window_ = MakeWindow(L"TFrmShare", std::string(texts::kShareCaption), kFixedDialogStyle, WS_EX_DLGMODALFRAME,
                         design::kShareClient.width, design::kShareClient.height, owner);
    tabs_ = ::CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                              design::kShareClient.width, design::kShareClient.height, window_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(ids::kShareTabs)),
                              ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(ClientFont()), FALSE);
    const std::string_view names[] = {texts::kShareTabSina, texts::kShareTabTencent, texts::kShareTabRenren};
    for (int i = 0; i < 3; ++i) {
      std::wstring name = Widen(names[i]);
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = name.data();
      ::SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    CentreOn(window_, owner);
  }
  ~ShareFrame() override {
    if (window_ && ::IsWindow(window_)) {
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      ::DestroyWindow(window_);
    }
  }
  void SelectTab(int tab) { ::SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0); }
  // closed_ is cleared before the window shows.
  void ShowForModal() {
    closed_ = false;
    ::ShowWindow(window_, SW_SHOW);
  }

 private:
  // Closing hides the window; the frame stays with the host until the host goes.
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CLOSE) {
      closed_ = true;
      ::ShowWindow(window_, SW_HIDE);
      return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  HWND tabs_ = nullptr;
};

// ---- Keyboard forwarding --------------------------------------------------------------------

bool ForwardKeyboard(ClientApp& app, MSG& msg) {
  ClientWindow* window = app.Hooks().Current();
  FrameCommon* frame = window ? FrameOf(window->View()) : nullptr;
  IeBrowser* browser = frame ? frame->Ie() : nullptr;
  if (!browser || !browser->Created()) return false;
  if (!::IsDialogMessageW(browser->Window(), &msg)) return false;
  if (browser->Busy()) return true;
  const auto application = browser->Application();
  if (!application) return true;
  const auto active = application.As<IOleInPlaceActiveObject>();
  if (!active) return true;
  if (IsAcceleratorSkippedKey(msg.message, msg.wParam)) return true;
  active->TranslateAccelerator(&msg);
  return true;
}

// ---- Host -------------------------------------------------------------------------------------

Win32Host::Win32Host() = default;

Win32Host::~Win32Host() {
  // Popups first (their windows are owned by the main window), then the rest.
  popups_.clear();
  shares_.clear();
  logins_.clear();
  main_.reset();
}

// app_ lets both loops forward keys. Every browser frame gets the same pages_ factory.
MainFrame& Win32Host::CreateMain(ClientApp& app) {
  app_ = &app;
  main_ = std::make_unique<MainFrame>(app.Main(), pages_);
  app.Main().Attach(*main_);
  return *main_;
}

// Each call adds a new share window. None is removed before the host goes.
ShareFrame& Win32Host::CreateShareWindow() {
  shares_.push_back(std::make_unique<ShareFrame>(MainHandle()));
  return *shares_.back();
}

// Null before CreateMain, so windows made then have no owner.
HWND Win32Host::MainHandle() const { return main_ ? main_->Handle() : nullptr; }

void Win32Host::ShowMainMaximised() {
  if (!main_) return;
  ::ShowWindow(main_->Handle(), SW_SHOWMAXIMIZED);
  ::SetForegroundWindow(main_->Handle());
}

// GetMessageW gives 0 on WM_QUIT and -1 on failure, and either ends the loop. The exit code is the
// quit message's value, else 0.
int Win32Host::Run() {
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (app_ && ForwardKeyboard(*app_, msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
}

// Login frames accumulate too; closing one only hides it.
LoginView& Win32Host::CreateLoginView(LoginWindow& window) {
  auto frame = std::make_unique<LoginFrame>(window, MainHandle(), pages_);
  LoginView& view = *frame;
  logins_.push_back(std::move(frame));
  return view;
}

PopupView& Win32Host::CreatePopupView(PopupWindow& window) {
  auto frame = std::make_unique<PopupFrame>(window, *this, pages_);
  PopupView& view = *frame;
  popups_.push_back(std::move(frame));
  return view;
}

// Erasing destroys the frame. This runs inside the frame's own window procedure, so its caller
// must not use the frame afterwards.
void Win32Host::ReleasePopup(FrameCommon& frame) {
  std::erase_if(popups_, [&](const auto& p) { return p.get() == &frame; });
}

// A nested loop that returns once the frame reports itself closed. On WM_QUIT or failure it posts
// the quit again, so Run also ends. Keys go to the current browser first, then to the dialog for
// Tab and Enter.
void Win32Host::ModalLoop(const FrameCommon& frame, HWND dialog) {
  MSG msg;
  while (!frame.ClosedForModal()) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      ::PostQuitMessage(got == 0 ? static_cast<int>(msg.wParam) : 1);  // for the outer loop
      return;
    }
    if (app_ && ForwardKeyboard(*app_, msg)) continue;
    if (dialog && ::IsDialogMessageW(dialog, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Views that are not this file's frames are ignored. Unlike the two dialogs, no owner is disabled
// here.
void Win32Host::ShowModal(WindowView& view) {
  FrameCommon* frame = FrameOf(view);
  if (!frame) return;
  ::ShowWindow(frame->Handle(), SW_SHOW);
  ::SetForegroundWindow(frame->Handle());
  ModalLoop(*frame, nullptr);
}

// The owner is whatever window is active at the call. Attach comes before FormCreate, so
// FormCreate can already fill the edit. The owner is disabled while the loop runs, and it is
// enabled again before it is activated, because a disabled window cannot be activated. The frame
// is destroyed when this function returns.
void Win32Host::RunSettingsDialog(SettingsDialog& dialog) {
  const HWND owner = ::GetActiveWindow();
  SettingsFrame frame(dialog, owner);
  dialog.Attach(frame);
  dialog.FormCreate();
  if (owner) ::EnableWindow(owner, FALSE);
  ::ShowWindow(frame.Handle(), SW_SHOW);
  ::SetFocus(::GetDlgItem(frame.Handle(), ids::kSettingsEdit));
  ModalLoop(frame, frame.Handle());
  if (owner) {
    ::EnableWindow(owner, TRUE);
    ::SetActiveWindow(owner);
  }
}

// The tab is selected before the window shows. Only the owner's enabled state is restored
// afterwards.
void Win32Host::RunShareWindow(int tab) {
  ShareFrame& share = CreateShareWindow();
  share.SelectTab(tab);
  const HWND owner = ::GetActiveWindow();
  if (owner) ::EnableWindow(owner, FALSE);
  share.ShowForModal();
  ModalLoop(share, share.Handle());
  if (owner) ::EnableWindow(owner, TRUE);
}

// With no frame the box is task-modal, which disables the thread's top-level windows. Any answer
// other than Yes or No, a failed box included, counts as Ok.
MessageResult Win32Host::ShowMessage(WindowView* owner, const std::string& text, const std::string& caption,
                                     MessageButtons buttons, MessageIcon icon) {
  const FrameCommon* frame = owner ? FrameOf(*owner) : nullptr;
  UINT flags = buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK;
  if (icon == MessageIcon::Information) flags |= MB_ICONINFORMATION;
  if (icon == MessageIcon::Error) flags |= MB_ICONERROR;
  if (!frame) flags |= MB_TASKMODAL;
  const int answer = ::MessageBoxW(frame ? frame->Handle() : nullptr, Widen(text).c_str(), Widen(caption).c_str(), flags);
  if (answer == IDYES) return MessageResult::Yes;
  if (answer == IDNO) return MessageResult::No;
  return MessageResult::Ok;
}

// A modal loop that is running when this is called posts the quit again, so the outer loop ends
// too.
void Win32Host::Terminate() { ::PostQuitMessage(0); }

}  // namespace lf::client::win32
