// The Windows default user interface: each dialog is shown for real, photographed, then
// answered from a second thread the way a person would (buttons, choices, typed text,
// the close box), and the answer checked.
#ifdef _WIN32

#include "../platform/win32/windows_headers.h"  // first: keeps the seam's names

#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "../../tests/wine/screenshot.h"
#include "common/text.h"
#include "engine/user_interface.h"

namespace lf {
namespace {

using namespace std::chrono_literals;

// On a second thread: waits for the dialog titled `title`, photographs it when a name is
// given, then answers it with `answer`. A dialog that never shows is failed, and every
// window of the waiting thread closed so that the test does not hang.
class DialogDriver {
 public:
  // The constructor records the test thread's id for the fallback below. The driver polls for a
  // standard dialog ("#32770") with the exact title, 200 times at 50 ms intervals, so it waits up
  // to 10 seconds.
  DialogDriver(std::wstring title, std::string screenshot, std::function<void(HWND)> answer)
      : mainThread_(::GetCurrentThreadId()) {
    thread_ = std::thread([this, title = std::move(title), screenshot = std::move(screenshot),
                           answer = std::move(answer)] {
      HWND dialog = nullptr;
      for (int i = 0; i < 200 && !dialog; ++i) {
        dialog = ::FindWindowW(L"#32770", title.c_str());
        if (!dialog) std::this_thread::sleep_for(50ms);
      }
      if (!dialog) {
        ::EnumThreadWindows(mainThread_, [](HWND w, LPARAM) { return ::PostMessageW(w, WM_CLOSE, 0, 0); }, 0);
        return;
      }
      // found_ and shot_ are written only on this thread and read only after Join, so the join
      // orders those writes before the reads.
      found_ = true;
      std::this_thread::sleep_for(300ms);  // painted
      if (!screenshot.empty()) shot_ = lf::test::TakeScreenshot(screenshot);
      answer(dialog);
    });
  }
  // Joining in the destructor keeps the thread from outliving the test locals its answer captures
  // by reference.
  ~DialogDriver() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // Joins first, so the answer has finished and its captured values are filled in.
  bool Found() {
    Join();
    return found_;
  }
  bool Photographed() {
    Join();
    return shot_;
  }

 private:
  DWORD mainThread_;
  std::thread thread_;
  bool found_ = false;
  bool shot_ = false;
};

// Empty text matches any child of that class, and the first one found is returned.
HWND Child(HWND dialog, const wchar_t* cls, const std::wstring& text) {
  return ::FindWindowExW(dialog, nullptr, cls, text.empty() ? nullptr : text.c_str());
}

// SendMessageW from this thread runs BM_CLICK on the dialog's own thread and waits, as a click by
// a person would.
void Click(HWND dialog, const std::wstring& text) {
  const HWND button = Child(dialog, L"Button", text);
  EXPECT_NE(button, nullptr) << Narrow(text);
  ::SendMessageW(button, BM_CLICK, 0, 0);
}

// Posted rather than sent, the way the close box delivers WM_CLOSE.
void CloseBox(HWND dialog) { ::PostMessageW(dialog, WM_CLOSE, 0, 0); }

std::wstring TextOf(HWND window) {
  // One extra unit holds the terminator. The string is then cut to the count actually copied.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A control's place in its dialog's client area.
RECT PlaceOf(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

RECT ClientOf(HWND window) {
  RECT r{};
  ::GetClientRect(window, &r);
  return r;
}

// Fills the caption and the four button texts that the tests later look up by text.
TextDialogLabels Labels(const std::string& caption) {
  TextDialogLabels labels;
  labels.caption = caption;
  labels.okButton = "确定";
  labels.cancelButton = "取消";
  labels.accept = "我接受";
  labels.notAccept = "我不接受";
  return labels;
}

const std::string kNotes =
    "岚峰教学云平台 2.1 版更新说明\n\n"
    "1. 白板课件可以直接从课程页面打开。\n"
    "2. 登录窗口记住上次的平台地址。\n"
    "3. 修正了在部分电脑上下载更新时进度条不动的问题。\n"
    "This line is long enough to wrap in the text box, which shows whole words on each line "
    "and never scrolls sideways.\n";

// Thirty extra numbered lines make the text longer than the box, so it has to scroll.
std::string ManyLines() {
  std::string text = kNotes;
  for (int i = 1; i <= 30; ++i) text += "第 " + std::to_string(i) + " 行\n";
  return text;
}

// Only OK returns true. Cancel and the close box both return false.
TEST(Win32Dialogs, WhatsNewAnswersOkCancelAndCloseBox) {
  struct Case {
    const char* how;
    std::function<void(HWND)> answer;
    bool accepted;
  } cases[] = {
      {"ok", [](HWND d) { Click(d, L"确定"); }, true},
      {"cancel", [](HWND d) { Click(d, L"取消"); }, false},
      {"close box", CloseBox, false},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    RECT box{}, ok{}, cancel{}, client{}, outer{};
    std::wstring shown;
    // Only the first case photographs the dialog and checks its layout. Later cases pass an empty
    // screenshot name.
    DialogDriver driver(L"新版本说明", first ? "whatsnew-plain" : "", [&](HWND d) {
      const HWND edit = Child(d, L"Edit", L"");
      ::GetWindowRect(d, &outer);
      client = ClientOf(d);
      box = PlaceOf(edit);
      ok = PlaceOf(Child(d, L"Button", L"确定"));
      cancel = PlaceOf(Child(d, L"Button", L"取消"));
      shown = TextOf(edit);
      c.answer(d);
    });
    // ShowWhatsNewDialog blocks here, with false meaning plain text, until the driver thread
    // answers.
    EXPECT_EQ(DefaultUserInterface().ShowWhatsNewDialog(Labels("新版本说明"), ManyLines(), false), c.accepted);
    ASSERT_TRUE(driver.Found());
    if (!first) continue;
    first = false;
    EXPECT_TRUE(driver.Photographed());
    const std::wstring start = L"岚峰教学云平台 2.1 版更新说明\r\n\r\n1. ";  // CR LF line ends
    EXPECT_EQ(shown.substr(0, start.size()), start);
    // 400 by 400; the box at 10,10 leaving 60 below; buttons 10 under it, Cancel's right
    // edge on the box's, OK two widths and 10 further left.
    EXPECT_EQ(outer.right - outer.left, 400);
    EXPECT_EQ(outer.bottom - outer.top, 400);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, client.right - 10);
    EXPECT_EQ(box.bottom, client.bottom - 50);
    EXPECT_EQ(cancel.right, box.right);
    EXPECT_EQ(cancel.top, box.bottom + 10);
    EXPECT_EQ(ok.top, cancel.top);
    // For example, with the box ending at 380 and Cancel 80 wide, OK's left edge is 380 - 160 - 10
    // = 210.
    EXPECT_EQ(ok.left, box.right - 2 * (cancel.right - cancel.left) - 10);
  }
}

// With true, the text is shown by a RICHEDIT50W control.
TEST(Win32Dialogs, WhatsNewShowsRichTextFormatted) {
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\uc1\\f0\\fs20 "
      "{\\b Version 2.1}\\par \\u26032?\\u21151?\\u33021?: whiteboard courses open from the course page.\\par }";
  std::wstring shown;
  DialogDriver driver(L"What's new", "whatsnew-rtf", [&](HWND d) {
    const HWND rich = Child(d, L"RICHEDIT50W", L"");
    EXPECT_NE(rich, nullptr);
    shown = TextOf(rich);
    Click(d, L"确定");
  });
  EXPECT_TRUE(DefaultUserInterface().ShowWhatsNewDialog(Labels("What's new"), rtf, true));
  ASSERT_TRUE(driver.Found());
  EXPECT_NE(shown.find(L"Version 2.1"), std::wstring::npos);
  EXPECT_NE(shown.find(L"\u65B0\u529F\u80FD"), std::wstring::npos);
  // No raw control word may remain in the shown text.
  EXPECT_EQ(shown.find(L"rtf1"), std::wstring::npos);
}

// The refusing choice is selected on opening, and the result follows the selected choice rather
// than the button: the close box after accepting still returns true.
TEST(Win32Dialogs, EulaIsAcceptedOnlyWithTheAcceptingChoice) {
  struct Case {
    const char* how;
    std::function<void(HWND)> answer;
    bool accepted;
  } cases[] = {
      {"accept, ok", [](HWND d) { Click(d, L"我接受"); Click(d, L"确定"); }, true},
      {"ok as it opens", [](HWND d) { Click(d, L"确定"); }, false},
      {"accept, close box", [](HWND d) { Click(d, L"我接受"); CloseBox(d); }, true},
      {"accept, refuse, ok", [](HWND d) { Click(d, L"我接受"); Click(d, L"我不接受"); Click(d, L"确定"); }, false},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    RECT box{}, ok{}, accept{}, refuse{};
    bool refuseSelected = false;
    DialogDriver driver(L"许可协议", first ? "eula" : "", [&](HWND d) {
      box = PlaceOf(Child(d, L"Edit", L""));
      ok = PlaceOf(Child(d, L"Button", L"确定"));
      accept = PlaceOf(Child(d, L"Button", L"我接受"));
      refuse = PlaceOf(Child(d, L"Button", L"我不接受"));
      refuseSelected = ::SendMessageW(Child(d, L"Button", L"我不接受"), BM_GETCHECK, 0, 0) == BST_CHECKED;
      c.answer(d);
    });
    EXPECT_EQ(DefaultUserInterface().ShowEulaDialog(Labels("许可协议"), kNotes, false), c.accepted);
    ASSERT_TRUE(driver.Found());
    EXPECT_TRUE(refuseSelected);
    if (!first) continue;
    first = false;
    EXPECT_TRUE(driver.Photographed());
    // One button under the box at its right edge; the choices on the same line, the
    // refusing one 20 plus the accepting one's width from the left.
    EXPECT_EQ(ok.right, box.right);
    EXPECT_EQ(ok.top, box.bottom + 10);
    EXPECT_EQ(accept.left, 10);
    // With the accepting choice 80 wide, the refusing one starts at 100.
    EXPECT_EQ(refuse.left, 20 + (accept.right - accept.left));
    EXPECT_EQ(accept.top, refuse.top);
    // These two checks together require the choices and the OK button to overlap vertically, that
    // is, to sit on one line.
    EXPECT_GT(accept.bottom, ok.top);
    EXPECT_LT(accept.top, ok.bottom);
  }
}

// Both boxes open empty, whatever the caller passes in, and the typed values come back only on OK.
TEST(Win32Dialogs, CredentialsPromptReturnsWhatWasTyped) {
  struct Case {
    const char* how;
    bool ok;
    bool closeBox;
  } cases[] = {{"ok", true, false}, {"cancel", false, false}, {"close box", false, true}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    RECT client{}, user{}, password{}, ok{};
    LONG_PTR passwordStyle = 0;
    std::wstring userAtStart = L"?", passwordAtStart = L"?";
    DialogDriver driver(L"Connect to 127.0.0.1:8080", first ? "credentials" : "", [&](HWND d) {
      const HWND userBox = Child(d, L"Edit", L"");
      // The password box is the next Edit after the user box.
      const HWND passwordBox = ::FindWindowExW(d, userBox, L"Edit", nullptr);
      client = ClientOf(d);
      user = PlaceOf(userBox);
      password = PlaceOf(passwordBox);
      ok = PlaceOf(Child(d, L"Button", L"OK"));
      passwordStyle = ::GetWindowLongPtrW(passwordBox, GWL_STYLE);
      userAtStart = TextOf(userBox);
      passwordAtStart = TextOf(passwordBox);
      ::SendMessageW(userBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"教师01"));
      ::SendMessageW(passwordBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"s3cret"));
      if (c.closeBox) {
        CloseBox(d);
      } else {
        Click(d, c.ok ? L"OK" : L"Cancel");
      }
    });
    // Preset to "before" so that Cancel and the close box are seen to leave both outputs
    // untouched.
    std::string userName = "before", secret = "before";
    EXPECT_EQ(DefaultUserInterface().PromptCredentials("Connect to 127.0.0.1:8080", userName, secret), c.ok);
    ASSERT_TRUE(driver.Found());
    EXPECT_EQ(userAtStart, L"");
    EXPECT_EQ(passwordAtStart, L"");
    EXPECT_EQ(userName, c.ok ? "教师01" : "before");
    EXPECT_EQ(secret, c.ok ? "s3cret" : "before");
    if (!first) continue;
    first = false;
    EXPECT_TRUE(driver.Photographed());
    // The client area is a fixed 320 by 189, with the boxes and button at fixed places.
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 189);
    EXPECT_EQ(user.left, 104);
    EXPECT_EQ(user.top, 80);
    EXPECT_EQ(user.right - user.left, 193);
    EXPECT_EQ(password.top, 112);
    EXPECT_TRUE(passwordStyle & ES_PASSWORD);
    EXPECT_EQ(ok.left, 144);
    EXPECT_EQ(ok.top, 152);
  }
}

// The progress window is modeless and made hidden. It appears only after ShowProgressWindow(true),
// and SetProgress sets both the label and the bar.
TEST(Win32Dialogs, ProgressWindowFollowsTheDownload) {
  UserInterface& ui = DefaultUserInterface();
  ui.CreateProgressWindow();
  const HWND window = ::FindWindowW(L"#32770", L"Downloading...");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(::IsWindowVisible(window));
  ui.ShowProgressWindow(true);
  ui.SetProgress("Downloading: 更新包.cab", 40, 100);
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_TRUE(lf::test::TakeScreenshot("progress"));

  RECT outer{};
  ::GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, 300);
  EXPECT_EQ(outer.bottom - outer.top, 110);
  // No system menu means no close box, so the user cannot dismiss the window during a download.
  EXPECT_FALSE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU);
  const HWND label = Child(window, L"Static", L"");
  EXPECT_EQ(TextOf(label), L"Downloading: 更新包.cab");
  EXPECT_EQ(PlaceOf(label).left, 10);
  const HWND bar = Child(window, PROGRESS_CLASSW, L"");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 40);
  // With FALSE, PBM_GETRANGE returns the upper limit, here the total of 100.
  EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(PlaceOf(bar).left, 10);
  EXPECT_EQ(PlaceOf(bar).top, 40);

  ui.ShowProgressWindow(false);
  EXPECT_FALSE(::IsWindowVisible(window));
  ui.DestroyProgressWindow();
  EXPECT_FALSE(::IsWindow(window));
}

TEST(Win32Dialogs, BusyWindowShowsTheAnimationAndMessage) {
  UserInterface& ui = DefaultUserInterface();
  // The busy window is shown at once, with no separate show call.
  ui.ShowBusyWindow("正在更新", "正在应用补丁，请稍候……");
  const HWND window = ::FindWindowW(L"#32770", L"正在更新");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(::IsWindowVisible(window));
  std::this_thread::sleep_for(300ms);  // a few frames played
  EXPECT_TRUE(lf::test::TakeScreenshot("busy"));

  RECT outer{};
  ::GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, 300);
  EXPECT_EQ(outer.bottom - outer.top, 170);
  EXPECT_FALSE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU);
  const HWND animation = Child(window, ANIMATE_CLASSW, L"");
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(PlaceOf(animation).left, 10);
  EXPECT_EQ(PlaceOf(animation).top, 10);
  const HWND message = Child(window, L"Static", L"正在应用补丁，请稍候……");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(PlaceOf(message).left, 10);
  // The message sits 8 pixels below the animation.
  EXPECT_EQ(PlaceOf(message).top, PlaceOf(animation).bottom + 8);

  ui.HideBusyWindow();
  // HideBusyWindow destroys the window rather than only hiding it.
  EXPECT_FALSE(::IsWindow(window));
}

TEST(Win32Dialogs, MessageBoxesAnswerYesAndNo) {
  // The boxes carry the program's name.
  const std::wstring title = L"engine_tests";
  {
    // IDYES, IDNO and IDOK are the standard message box button ids, so buttons are found without
    // their text.
    DialogDriver driver(title, "question", [](HWND d) { ::SendMessageW(::GetDlgItem(d, IDYES), BM_CLICK, 0, 0); });
    EXPECT_TRUE(DefaultUserInterface().AskYesNo("下载更新文件吗？", true));
    EXPECT_TRUE(driver.Found());
  }
  {
    DialogDriver driver(title, "", [](HWND d) { ::SendMessageW(::GetDlgItem(d, IDNO), BM_CLICK, 0, 0); });
    EXPECT_FALSE(DefaultUserInterface().AskYesNo("下载更新文件吗？", false));
    EXPECT_TRUE(driver.Found());
  }
  {
    DialogDriver driver(title, "error", [](HWND d) { ::SendMessageW(::GetDlgItem(d, IDOK), BM_CLICK, 0, 0); });
    DefaultUserInterface().ShowError("无法连接到更新服务器。");
    EXPECT_TRUE(driver.Found());
  }
}

// Wine's HTML dialog is a stub that answers E_NOTIMPL: the failing result must come
// out as an error naming it. (On Windows the dialog would open and wait for a person.)
TEST(Win32Dialogs, HtmlDialogFailureIsRaised) {
  // Wine is recognised by ntdll exporting wine_get_version.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll || !::GetProcAddress(ntdll, "wine_get_version")) GTEST_SKIP() << "needs Wine's stub HTML dialog";
  try {
    DefaultUserInterface().ShowHtmlDialog("http://127.0.0.1:1/notice.html");
    ADD_FAILURE() << "no error raised";
  } catch (const std::runtime_error& e) {
    // The error text must carry the HRESULT in hexadecimal.
    EXPECT_NE(std::string(e.what()).find("80004001"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lf

#endif  // _WIN32
