// The client's Win32 windows past the login, made in this process with the core behind
// them. The Internet Explorer control is created in every window but loads no page under
// Wine, so each window's core reads a scripted browser instead, and the tests fire the
// control's events (navigation complete, document complete, command state, new window)
// at the windows themselves. What is checked is what a user sees: sizes, captions, the
// title-bar items' states and tooltips, which windows are shown, hidden or gone, and the
// keyboard handler in force. Every window is photographed.
#ifdef _WIN32

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../../tests/wine/screenshot.h"
#include "../../core/tests/fakes.h"
#include "client/design.h"
#include "client/texts.h"
#include "client_windows.h"
#include "common/text.h"
#include "system_seams.h"

namespace lf::client::win32 {
namespace {

using client::testing::FakeEnvironment;
using client::testing::FakeFiles;
using client::testing::FakeRegistry;
using client::testing::FakeStarter;
using client::testing::FakeUpdateCheck;
using client::testing::FakeWhiteboard;
using client::testing::Log;

// Expected navigations are built from this string, so it must name the same host that Settings
// gives as DefaultWebRoot; the tests assume the core puts this scheme in front of that root.
constexpr const char* kRoot = "http://www.lfedu.example";

// What a window's core reads and drives in place of the control: a page title, the
// links of the shown document, and a record of navigation and history calls.
class ScriptedBrowser final : public Browser {
 public:
  // Returned by LocationName; after OnDocumentComplete the tests expect this text as the window's
  // or popup's caption.
  std::string title;
  // Returned by DocumentLinks; OpenPopup puts the requested URL here with its width and height
  // strings so the core can size the new window from the link.
  std::vector<DocumentLink> links;
  // Every call in order: Navigate adds "navigate <url>", Stop adds "stop", and the history methods
  // add their verb. Tests compare the whole vector, so any extra call makes an expectation fail.
  std::vector<std::string> calls;
  // When true, the history methods still record their call but report failure, as the control does
  // when there is nothing to go back to.
  bool refuse = false;

  void Navigate(const std::string& url) override { calls.push_back("navigate " + url); }
  void Stop() override { calls.push_back("stop"); }
  bool GoBack() override { return History("back"); }
  bool GoForward() override { return History("forward"); }
  bool Refresh() override { return History("refresh"); }
  std::string LocationName() override { return title; }
  std::vector<DocumentLink> DocumentLinks() override { return links; }

 private:
  // Records first and then answers, so a refused call still shows in calls.
  bool History(const char* what) {
    calls.emplace_back(what);
    return !refuse;
  }
};

// The reference dynamic_cast throws std::bad_cast if the view's browser was not made by the
// factory set in SetUp.
ScriptedBrowser& Pages(WindowView& view) { return dynamic_cast<ScriptedBrowser&>(view.EwbCore1()); }
// The view itself receives the control's events, so tests call these methods directly to stand in
// for the control.
BrowserEvents& Events(WindowView& view) { return dynamic_cast<BrowserEvents&>(view); }
HWND Handle(WindowView& view) { return dynamic_cast<FrameCommon&>(view).Handle(); }

// Runs `action` from the message loop that is running once the current call blocks (a
// modal loop), as a page event or a person would.
std::function<void()> g_pending;
// Kills the timer before running, so each scheduled action fires at most once. std::exchange
// empties g_pending before the action runs, so an action that queues another through
// RunFromMessageLoop keeps that new one.
void CALLBACK RunPending(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  if (auto action = std::exchange(g_pending, nullptr)) action();
}
// Only one action can wait at a time. A second call before the first timer fires replaces the
// action: the first timer then runs the second action and the second timer finds nothing. A thread
// timer with no window is dispatched by whatever loop is pumping this thread, including a modal
// one.
void RunFromMessageLoop(std::function<void()> action) {
  g_pending = std::move(action);
  ::SetTimer(nullptr, 0, 50, RunPending);
}

// Dispatches this thread's messages for about `ms` milliseconds, sleeping 10 ms between polls, so
// timers and posted messages get handled between steps of a test.
void Pump(DWORD ms) {
  const DWORD until = ::GetTickCount() + ms;
  // The signed difference survives GetTickCount wrapping: with until = 5 just after the wrap and
  // the count at 0xFFFFFFF0, until minus now is 21, which is still positive.
  while (static_cast<LONG>(until - ::GetTickCount()) > 0) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(10);
  }
}

// Includes the frame and caption, unlike ClientSize.
SIZE OuterSize(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}
SIZE ClientSize(HWND window) {
  RECT r{};
  ::GetClientRect(window, &r);
  // A client rectangle always starts at 0,0, so right and bottom are the width and height.
  return {r.right, r.bottom};
}

// Reads at most 511 characters; anything longer is cut off before the Narrow conversion.
std::string WindowText(HWND window) {
  wchar_t text[512] = {};
  ::GetWindowTextW(window, text, 512);
  return Narrow(text);
}

// The descendant of `window` with this control ID and window class.
HWND Descendant(HWND window, int id, const wchar_t* cls) {
  // The enumeration callback is a captureless lambda (it must convert to a function pointer), so
  // the search terms and the result travel through LPARAM in this struct.
  struct Find {
    int id;
    const wchar_t* cls;
    HWND found;
  } find{id, cls, nullptr};
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        auto* f = reinterpret_cast<Find*>(param);
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        // The class is compared without regard to case. Returning FALSE stops at the first match.
        // EnumChildWindows walks every descendant, not only direct children.
        if (::GetDlgCtrlID(child) == f->id && ::lstrcmpiW(name, f->cls) == 0) {
          f->found = child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  // Null when no descendant matched.
  return find.found;
}

// A title-bar button as the user meets it: its toolbar, state and tooltip.
class TitleButton {
 public:
  // Takes the first descendant toolbar that knows this command ID; TB_COMMANDTOINDEX gives -1 for
  // an unknown command. If none matches, toolbar_ stays null and Exists reports false.
  TitleButton(HWND window, int id) : id_(id) {
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM param) -> BOOL {
          auto* self = reinterpret_cast<TitleButton*>(param);
          wchar_t name[64] = {};
          ::GetClassNameW(child, name, 64);
          if (::lstrcmpiW(name, TOOLBARCLASSNAMEW) == 0 &&
              ::SendMessageW(child, TB_COMMANDTOINDEX, static_cast<WPARAM>(self->id_), 0) >= 0) {
            self->toolbar_ = child;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
  }
  bool Exists() const { return toolbar_ != nullptr; }
  bool Enabled() const { return ::SendMessageW(toolbar_, TB_ISBUTTONENABLED, static_cast<WPARAM>(id_), 0) != 0; }
  bool Shown() const { return ::SendMessageW(toolbar_, TB_ISBUTTONHIDDEN, static_cast<WPARAM>(id_), 0) == 0; }
  // The text the toolbar's tooltip asks its owner for.
  std::string Tooltip() const {
    NMTTDISPINFOW info{};
    // Fills the notification as the toolbar's own tooltip control would send it and sends it to
    // the toolbar's parent. The parent is expected to answer by setting lpszText.
    info.hdr.hwndFrom = reinterpret_cast<HWND>(::SendMessageW(toolbar_, TB_GETTOOLTIPS, 0, 0));
    info.hdr.idFrom = static_cast<UINT_PTR>(id_);
    info.hdr.code = TTN_GETDISPINFOW;
    ::SendMessageW(::GetParent(toolbar_), WM_NOTIFY, static_cast<WPARAM>(id_), reinterpret_cast<LPARAM>(&info));
    // Empty when the owner left lpszText unset.
    return info.lpszText ? Narrow(info.lpszText) : std::string();
  }
  // True when a tooltip control is attached to the toolbar.
  bool HasTooltips() const { return ::SendMessageW(toolbar_, TB_GETTOOLTIPS, 0, 0) != 0; }
  // A click as the toolbar reports it to its owner.
  void Click() const {
    ::SendMessageW(::GetParent(toolbar_), WM_COMMAND, MAKEWPARAM(id_, BN_CLICKED), reinterpret_cast<LPARAM>(toolbar_));
  }

 private:
  // Command ID of the button, used in every toolbar message.
  int id_;
  // Null until the constructor finds a toolbar holding id_.
  HWND toolbar_ = nullptr;
};

// The balloon tooltip the main window owns, when shown.
HWND ShownBalloon(HWND owner) {
  // Tooltip windows are top-level windows owned by their owner rather than children of it, so this
  // walks the thread's top-level windows. It accepts only one that has the tooltip class, this
  // owner, the balloon style and is visible.
  struct Find {
    HWND owner;
    HWND found;
  } find{owner, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM param) -> BOOL {
        auto* f = reinterpret_cast<Find*>(param);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (::lstrcmpiW(name, TOOLTIPS_CLASSW) == 0 && ::GetWindow(window, GW_OWNER) == f->owner &&
            (::GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON) && ::IsWindowVisible(window)) {
          f->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// The client with the real windows and scripted pages; the system seams are fakes
// except the timers, which run on this thread's message loop.
class ClientWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // OLE is started once for the whole suite because every window hosts the browser control. The
    // common control classes cover the toolbars, tabs and static controls the windows create.
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
  }
  static void TearDownTestSuite() { ::OleUninitialize(); }

  // Built-in settings with the test host as web root and UpdateCheck switched off.
  static BuildSettings Settings() {
    BuildSettings settings = BuildSettings::BuiltIn();
    settings.DefaultWebRoot = "www.lfedu.example";
    settings.UpdateCheck = false;
    return settings;
  }

  void SetUp() override {
    // Each window's core gets a new ScriptedBrowser, but only after the real control exists, so
    // creating the control is still checked in every window.
    host_.SetPageBrowserFactory([](IeBrowser& control) -> std::unique_ptr<Browser> {
      EXPECT_TRUE(control.Created());
      return std::make_unique<ScriptedBrowser>();
    });
    // The main window exists before any test calls Start.
    host_.CreateMain(app_);
  }

  // The start sequence, with a frame of the login page reaching a signed-in address.
  void Start() {
    // The sign-in is queued before FormCreate because the action needs the login window. It runs
    // from the loop that is pumping once FormCreate is under way.
    SignInFromMessageLoop();
    app_.Main().FormCreate();
    host_.ShowMainMaximised();
    // Lets queued messages settle before the test looks at the windows.
    Pump(100);
  }
  void SignInFromMessageLoop() {
    RunFromMessageLoop([this] {
      ASSERT_NE(app_.CurrentLogin(), nullptr);
      // A frame URL under /home/techer/ is the signed-in address the login window waits for.
      Events(app_.CurrentLogin()->View()).OnNavigateComplete2(std::string(kRoot) + "/home/techer/frame?id=1");
    });
  }

  MainView& Main() { return app_.Main().View(); }
  HWND MainWindow() { return Handle(Main()); }

  // A popup the main page asks for, its link declaring this size.
  PopupView& OpenPopup(const std::string& url, std::optional<std::string> fwidth = std::nullopt,
                       std::optional<std::string> fheight = std::nullopt) {
    // The core looks up this URL among the shown document's links to read its declared size.
    Pages(Main()).links = {{url, std::move(fwidth), std::move(fheight)}};
    IDispatch* taken = Events(Main()).OnNewWindow3(url);
    EXPECT_NE(taken, nullptr) << "the popup's control takes the new window";
    // The returned dispatch pointer is released here; the test only checks that it is non-null.
    if (taken) taken->Release();
    EXPECT_NE(app_.CurrentPopup(), nullptr);
    Pump(50);
    // The newest popup is the one just opened.
    return app_.CurrentPopup()->View();
  }

  // Members are built in declaration order: seams_ refers to the fakes above it, and app_ refers
  // to host_ and seams_. Moving a line can leave a reference to an unbuilt member. Destruction
  // runs in reverse, so app_ goes first.
  Log log_;
  FakeRegistry registry_{log_};
  FakeFiles files_;
  FakeEnvironment environment_;
  Win32Timers timers_;
  FakeWhiteboard whiteboard_{log_};
  FakeStarter starter_{log_};
  FakeUpdateCheck updateCheck_;
  // The timers are real so they fire on this thread's loop. Every other seam is a fake, and the
  // fakes record into log_.
  Seams seams_{registry_, files_, environment_, timers_, whiteboard_, starter_, updateCheck_};
  Win32Host host_;
  ClientApp app_{host_, seams_, Settings()};
};

TEST_F(ClientWindows, AfterTheLoginTheMainWindowIsMaximisedOnTheHomePageAndTakesThePageTitle) {
  Start();

  LoginWindow* login = app_.CurrentLogin();
  ASSERT_NE(login, nullptr);
  const HWND loginWindow = Handle(login->View());
  EXPECT_TRUE(::IsWindow(loginWindow)) << "a closed login window is hidden, not destroyed";
  EXPECT_FALSE(::IsWindowVisible(loginWindow));
  EXPECT_EQ(ClientSize(loginWindow).cx, design::kLoginClient.width);
  EXPECT_EQ(ClientSize(loginWindow).cy, design::kLoginClient.height);
  // The login window navigated exactly once, to the login page.
  EXPECT_EQ(Pages(login->View()).calls, std::vector<std::string>{std::string("navigate ") + kRoot + "/site/login"});
  EXPECT_TRUE(app_.State().LoginDone);

  EXPECT_TRUE(::IsWindowVisible(MainWindow()));
  EXPECT_TRUE(::IsZoomed(MainWindow()));
  // The browser control and everything in it fill the maximised client area.
  RECT client{};
  ::GetClientRect(MainWindow(), &client);
  ::MapWindowPoints(MainWindow(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  ::EnumChildWindows(
      MainWindow(),
      [](HWND child, LPARAM param) -> BOOL {
        // Every descendant, not only direct children, must cover exactly the main window's client
        // area.
        const RECT& expected = *reinterpret_cast<const RECT*>(param);
        RECT r{};
        ::GetWindowRect(child, &r);
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        EXPECT_TRUE(::EqualRect(&r, &expected)) << Narrow(name) << " " << r.left << "," << r.top << " " << r.right
                                                << "," << r.bottom << " in " << expected.left << "," << expected.top
                                                << " " << expected.right << "," << expected.bottom;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&client));
  // After sign-in the main window navigates only to the default home page.
  EXPECT_EQ(Pages(Main()).calls, std::vector<std::string>{std::string("navigate ") + kRoot + "/home/techer/default"});
  // The main window's core now handles keyboard input.
  EXPECT_EQ(app_.Hooks().Current(), &app_.Main());
  EXPECT_EQ(WindowText(MainWindow()), std::string(texts::kMainCaption));

  Pages(Main()).title = "岚峰教学云平台 - 我的课程";
  // The caption is taken from LocationName when the document completes.
  Events(Main()).OnDocumentComplete();
  EXPECT_EQ(WindowText(MainWindow()), "岚峰教学云平台 - 我的课程");
  ::RedrawWindow(MainWindow(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(100);
  test::TakeScreenshot("client_main_window_maximised");
}

TEST_F(ClientWindows, APopupTakesTheOuterSizeItsLinkDeclaresOrKeepsItsDesignSize) {
  Start();
  struct Case {
    const char* name;
    std::optional<std::string> fwidth, fheight;
    std::optional<SIZE> outer;  // nothing: the design client area
  };
  // Each row gives the link's width and height strings and the expected outer size. Anything other
  // than whole numbers, such as "800px" or "600.5", falls back to the design client size.
  const Case cases[] = {
      {"declared", "800", "600", SIZE{800, 600}},
      {"not a whole number", "800px", "600", std::nullopt},
      {"fraction", "800", "600.5", std::nullopt},
      {"no attributes", std::nullopt, std::nullopt, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own URL (id=1, 2, ...) and opens a separate popup.
    const std::string url = std::string(kRoot) + "/course/view?id=" + std::to_string(++n);
    PopupView& popup = OpenPopup(url, c.fwidth, c.fheight);
    const HWND window = Handle(popup);
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(Pages(popup).calls, std::vector<std::string>{"navigate " + url});
    if (c.outer) {
      EXPECT_EQ(OuterSize(window).cx, c.outer->cx);
      EXPECT_EQ(OuterSize(window).cy, c.outer->cy);
      // Only the declared 800x600 case is photographed.
      test::TakeScreenshot("client_popup_sized_800x600");
    } else {
      EXPECT_EQ(ClientSize(window).cx, design::kPopupClient.width);
      EXPECT_EQ(ClientSize(window).cy, design::kPopupClient.height);
    }
  }
  // Four cases, four popups: none reused the previous one.
  EXPECT_EQ(app_.Popups().size(), std::size(cases)) << "each new window is a popup of its own";
}

TEST_F(ClientWindows, ANewWindowFromInsideAPopupStaysInItWithTheFrameAddedToTheDeclaredSize) {
  Start();
  PopupView& popup = OpenPopup(std::string(kRoot) + "/course/list");
  const std::string next = std::string(kRoot) + "/course/view?id=7";
  // The link inside the popup declares 800 by 600.
  Pages(popup).links = {{next, "800", "600"}};

  IDispatch* taken = Events(popup).OnNewWindow3(next);
  EXPECT_NE(taken, nullptr);
  if (taken) taken->Release();

  // The popup handles its own new window: no second popup is made, and the popup navigates to the
  // link itself.
  EXPECT_EQ(app_.Popups().size(), 1u);
  EXPECT_EQ(Pages(popup).calls.back(), "navigate " + next);
  // The declared size becomes the client size plus the frame: 800 + 10 wide and 600 + 30 tall.
  EXPECT_EQ(OuterSize(Handle(popup)).cx, 810);
  EXPECT_EQ(OuterSize(Handle(popup)).cy, 630);
}

TEST_F(ClientWindows, PopupTitleBarFollowsTheHistoryAndShowsFiftyCharactersOfTheTitle) {
  Start();
  PopupView& popup = OpenPopup(std::string(kRoot) + "/course/list", "720", "520");
  const HWND window = Handle(popup);
  const TitleButton back(window, ids::kPopupBack), forward(window, ids::kPopupForward),
      refresh(window, ids::kPopupRefresh), share(window, ids::kPopupShare);
  ASSERT_TRUE(back.Exists() && forward.Exists() && refresh.Exists() && share.Exists());

  // Before any report both history buttons are enabled; the share drop-down is hidden.
  EXPECT_TRUE(back.Enabled());
  EXPECT_TRUE(forward.Enabled());
  EXPECT_FALSE(share.Shown());
  EXPECT_TRUE(back.HasTooltips());
  EXPECT_EQ(back.Tooltip(), std::string(texts::kBackHint));
  EXPECT_EQ(forward.Tooltip(), std::string(texts::kForwardHint));
  EXPECT_EQ(refresh.Tooltip(), std::string(texts::kRefreshHint));

  struct Report {
    int command;
    bool enable;
    bool backEnabled, forwardEnabled;
  };
  // Each row is a reported command, its enable flag and the expected back and forward states
  // afterwards. Each history button follows only its own command, so the states carry over from
  // row to row.
  const Report reports[] = {
      {CSC_NAVIGATEBACK, false, false, true},
      {CSC_NAVIGATEFORWARD, false, false, false},
      {CSC_NAVIGATEBACK, true, true, false},
      {-1, false, true, false},  // other commands change nothing
      {CSC_NAVIGATEFORWARD, true, true, true},
      {CSC_NAVIGATEBACK, false, false, true},
  };
  for (const Report& r : reports) {
    Events(popup).OnCommandStateChange(r.command, r.enable);
    EXPECT_EQ(back.Enabled(), r.backEnabled) << r.command << " " << r.enable;
    EXPECT_EQ(forward.Enabled(), r.forwardEnabled) << r.command << " " << r.enable;
  }

  // Sixty characters: the caption keeps the first fifty, the hint has them all.
  std::string title;
  // 49 copies of one character plus "X" make fifty characters, so "X" marks the last one the
  // caption keeps; ten more bring the title to sixty.
  for (int i = 0; i < 49; ++i) title += "课";
  const std::string fifty = title + "X";
  title = fifty + "程程程程程程程程程程";
  Pages(popup).title = title;
  Events(popup).OnDocumentComplete();
  const HWND caption = Descendant(window, ids::kPopupTitle, L"Static");
  ASSERT_NE(caption, nullptr);
  // The caption is the static control with the popup title ID, not the window text.
  EXPECT_EQ(WindowText(caption), fifty);

  // Each click reaches the scripted browser's matching history call.
  back.Click();
  forward.Click();
  refresh.Click();
  Pages(popup).refuse = true;  // nothing to go back to: the control refuses, nothing else happens
  back.Click();
  // The refused back call is recorded like the others and nothing more follows it.
  EXPECT_EQ(Pages(popup).calls, (std::vector<std::string>{"navigate " + std::string(kRoot) + "/course/list", "back",
                                                          "forward", "refresh", "back"}));
  // A refused history call leaves the popup open.
  EXPECT_TRUE(::IsWindow(window));
  Pump(100);
  test::TakeScreenshot("client_popup_toolbar");
}

TEST_F(ClientWindows, MinimisingAPopupHidesItsTitleBarItemsAndRestoringShowsThem) {
  Start();
  PopupView& popup = OpenPopup(std::string(kRoot) + "/course/list", "640", "480");
  const HWND window = Handle(popup);
  const TitleButton back(window, ids::kPopupBack), forward(window, ids::kPopupForward),
      refresh(window, ids::kPopupRefresh), share(window, ids::kPopupShare);
  const HWND caption = Descendant(window, ids::kPopupTitle, L"Static");
  ASSERT_NE(caption, nullptr);

  // Checks all three history buttons and the caption together; the share button stays hidden in
  // both states.
  const auto itemsShown = [&](bool shown) {
    EXPECT_EQ(back.Shown(), shown);
    EXPECT_EQ(forward.Shown(), shown);
    EXPECT_EQ(refresh.Shown(), shown);
    // Reads the caption's own WS_VISIBLE flag, so the result does not depend on the visibility of
    // its ancestors.
    EXPECT_EQ((::GetWindowLongW(caption, GWL_STYLE) & WS_VISIBLE) != 0, shown);
    EXPECT_FALSE(share.Shown()) << "the share drop-down is never shown";
  };
  ::SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(::IsIconic(window));
  itemsShown(false);
  ::SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(::IsIconic(window));
  itemsShown(true);
  ::SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ::SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  // Going from minimised straight to maximised also shows the items again.
  itemsShown(true);
}

TEST_F(ClientWindows, ClosingAPopupDestroysOnlyItAndTheNewestLiveWindowsKeyboardHandlerTakesOver) {
  Start();
  PopupView& first = OpenPopup(std::string(kRoot) + "/a");
  const HWND firstWindow = Handle(first);
  PopupWindow* firstCore = app_.CurrentPopup();
  PopupView& second = OpenPopup(std::string(kRoot) + "/b");
  const HWND secondWindow = Handle(second);
  // The newest popup's core has the keyboard handler.
  EXPECT_EQ(app_.Hooks().Current(), app_.CurrentPopup());

  ::SendMessageW(secondWindow, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(secondWindow));
  EXPECT_TRUE(::IsWindowVisible(firstWindow));
  EXPECT_TRUE(::IsWindowVisible(MainWindow()));
  // Only the closed popup is gone from the list; the first one and the main window stay.
  EXPECT_EQ(app_.Popups(), std::vector<PopupWindow*>{firstCore});
  EXPECT_EQ(app_.Hooks().Current(), firstCore);

  // Key input now reaches the first popup's control; nothing touches the closed one.
  MSG key{dynamic_cast<FrameCommon&>(first).Ie()->Window(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_TRUE(ForwardKeyboard(app_, key));

  ::SendMessageW(firstWindow, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(firstWindow));
  EXPECT_TRUE(app_.Popups().empty());
  EXPECT_EQ(app_.Hooks().Current(), &app_.Main());
  MSG elsewhere{nullptr, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  // A message with no window is passed on untaken.
  EXPECT_FALSE(ForwardKeyboard(app_, elsewhere)) << "a message for no window is the main control's to ignore";
  EXPECT_TRUE(::IsWindowVisible(MainWindow()));
}

TEST_F(ClientWindows, SigningOutHidesTheMainWindowAndItsPopupsUntilTheNextSignIn) {
  Start();
  PopupView& popup = OpenPopup(std::string(kRoot) + "/a");
  const HWND popupWindow = Handle(popup);

  bool mainHiddenDuringLogin = false, popupHiddenDuringLogin = false, loginShown = false;
  // Signing out blocks in the new login window's loop. This action checks what is shown there,
  // takes a screenshot, and then signs in as a student so that the blocked call returns.
  RunFromMessageLoop([&] {
    mainHiddenDuringLogin = !::IsWindowVisible(MainWindow());
    popupHiddenDuringLogin = !::IsWindowVisible(popupWindow);
    loginShown = ::IsWindowVisible(Handle(app_.CurrentLogin()->View()));
    test::TakeScreenshot("client_login_after_sign_out");
    Events(app_.CurrentLogin()->View()).OnNavigateComplete2(std::string(kRoot) + "/home/student/index");
  });
  // A frame of the page reaching the login page.
  Events(Main()).OnNavigateComplete2(std::string(kRoot) + "/site/login?frame=nav");

  EXPECT_TRUE(mainHiddenDuringLogin);
  EXPECT_TRUE(popupHiddenDuringLogin);
  EXPECT_TRUE(loginShown);
  // Signing out makes a second login window rather than reusing the first.
  EXPECT_EQ(app_.LoginWindowCount(), 2u);
  EXPECT_TRUE(::IsWindowVisible(MainWindow()));
  EXPECT_TRUE(::IsWindow(popupWindow));
  EXPECT_FALSE(::IsWindowVisible(popupWindow)) << "popups stay hidden after the next sign-in";
  const auto& calls = Pages(Main()).calls;
  ASSERT_GE(calls.size(), 3u);
  // The main window's browser is stopped and then sent back to the default home page.
  EXPECT_EQ(calls[calls.size() - 2], "stop");
  EXPECT_EQ(calls.back(), std::string("navigate ") + kRoot + "/home/techer/default");
  EXPECT_EQ(app_.Hooks().Current(), app_.CurrentLogin()) << "the newest login window's handler stays in force";
}

TEST_F(ClientWindows, EachShareMenuItemOpensAShareWindowOnItsTab) {
  Start();
  PopupView& popup = OpenPopup(std::string(kRoot) + "/a");
  PopupWindow& core = *app_.CurrentPopup();
  struct Case {
    // Pointer to the core's menu handler that opens the share window.
    void (PopupWindow::*click)();
    int tab;
    const char* shot;
  };
  const Case cases[] = {
      {&PopupWindow::N1Click, design::kShareTabSinaWeibo, "client_share_window"},
      {&PopupWindow::nm_tententClick, design::kShareTabTencentWeibo, nullptr},
      {&PopupWindow::nm_renrenClick, design::kShareTabRenren, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    HWND shown = nullptr;
    int selected = -1;
    // Each click blocks in the share window's modal loop. The action finds the share window, reads
    // the selected tab and its size, and posts WM_CLOSE so the window closes once the action has
    // returned.
    RunFromMessageLoop([&] {
      for (HWND w = ::FindWindowExW(nullptr, nullptr, L"TFrmShare", nullptr); w;
           w = ::FindWindowExW(nullptr, w, L"TFrmShare", nullptr))
        if (::IsWindowVisible(w)) shown = w;
      // With no share window shown, shown stays null and the ASSERT below fails.
      if (!shown) return;
      const HWND tabs = Descendant(shown, ids::kShareTabs, WC_TABCONTROLW);
      selected = static_cast<int>(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
      // Three tabs, one for each menu item.
      EXPECT_EQ(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
      EXPECT_EQ(WindowText(shown), std::string(texts::kShareCaption));
      EXPECT_EQ(ClientSize(shown).cx, design::kShareClient.width);
      EXPECT_EQ(ClientSize(shown).cy, design::kShareClient.height);
      if (c.shot) test::TakeScreenshot(c.shot);
      ::PostMessageW(shown, WM_CLOSE, 0, 0);
    });
    (core.*c.click)();  // returns once the share window has closed
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(selected, c.tab);
    EXPECT_FALSE(::IsWindowVisible(shown));
    // The share window disables the popup while open and enables it again on close.
    EXPECT_TRUE(::IsWindowEnabled(Handle(popup))) << "the popup takes input again";
  }
}

TEST_F(ClientWindows, APageHintShowsInTheMainWindowsBalloonForThreeSeconds) {
  Start();
  // A title and a message, the two arguments the page passes to the hint.
  const BridgeValue args[] = {BridgeValue::Text("新消息"), BridgeValue::Text("张老师给你布置了新的作业。")};
  ASSERT_TRUE(app_.ShowHint(args).ok);
  // Gives the balloon time to appear.
  Pump(200);
  const HWND balloon = ShownBalloon(MainWindow());
  ASSERT_NE(balloon, nullptr);
  test::TakeScreenshot("client_hint_balloon");

  // At about 2.2 seconds the balloon is still up; after a further 1.3 seconds, about 3.5 in all,
  // it must be gone.
  Pump(2000);
  EXPECT_NE(ShownBalloon(MainWindow()), nullptr) << "still shown before the three seconds are up";
  Pump(1300);
  EXPECT_EQ(ShownBalloon(MainWindow()), nullptr);
  ASSERT_NE(app_.Main().timer_hints(), nullptr);
  // The hint timer stops itself once the balloon is hidden.
  EXPECT_FALSE(app_.Main().timer_hints()->Enabled());
}

}  // namespace
}  // namespace lf::client::win32

#endif  // _WIN32
