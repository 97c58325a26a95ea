// The wizard window for real: the model on a scripted engine opens the window, and a
// second thread reads the controls through their windows and clicks them the way a
// person would, photographing every page. Then updater.exe itself against a server that
// cannot be reached.
#ifdef _WIN32

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../../tests/wine/screenshot.h"
#include "common/text.h"
#include "main_form.h"
#include "programs.h"
#include "site_settings.h"
#include "wizard_ids.h"
#include "wizard_test_support.h"
#include "wizard_window.h"

namespace lf::updater::win32 {
namespace {

using namespace std::chrono_literals;
using test::File;
using test::ScriptedEngine;

// Polls every 20 ms and reports whether done became true before the limit; done is checked before
// the deadline, so a condition that already holds succeeds at once.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string Text(HWND window) {
  // The buffer has room for the terminator; WM_GETTEXT returns the count copied without it, so the
  // resize trims the terminator off.
  std::wstring text(static_cast<std::size_t>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return Narrow(text);
}

bool Shown(HWND window) { return window && ::IsWindowVisible(window); }
// A null handle is neither shown nor usable; usable also needs the window enabled.
bool Usable(HWND window) { return Shown(window) && ::IsWindowEnabled(window); }
// Posted, not sent, so the driver thread never blocks while the wizard's thread handles the click,
// for instance behind a message box.
void Click(HWND button) { ::PostMessageW(button, BM_CLICK, 0, 0); }

// A control's place on its page: left, top, width, height.
std::vector<int> PlaceOnPage(HWND wizard, HWND control) {
  // The screen rectangle is mapped into the wizard's client coordinates and then shifted by the
  // page origin, so a control at the page's top left reads 0, 0.
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, wizard, reinterpret_cast<POINT*>(&r), 2);
  return {r.left - kPageLeft, r.top - kPageTop, r.right - r.left, r.bottom - r.top};
}

// The wizard window of a process (this one by default), once it is shown.
HWND WaitForWizard(DWORD process = ::GetCurrentProcessId(), std::chrono::milliseconds limit = 20s) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        // Every window of the wizard class is checked, because several processes may have one
        // open; the last visible one owned by the process wins, and a timeout returns null.
        for (HWND w = ::FindWindowW(kWizardWindowClass, nullptr); w;
             w = ::FindWindowExW(nullptr, w, kWizardWindowClass, nullptr)) {
          DWORD owner = 0;
          ::GetWindowThreadProcessId(w, &owner);
          if (owner == process && ::IsWindowVisible(w)) found = w;
        }
        return found != nullptr;
      },
      limit);
  return found;
}

// An engine whose download holds, reporting progress and asking whether to cancel, until
// the test lets it go on.
class HeldDownloadEngine : public ScriptedEngine {
 public:
  // Set by the driver thread and read by the download loop on the wizard's thread, hence atomic.
  std::atomic<bool> release{false};
  // Records whether a wizard window still existed when the cancel request arrived, which shows
  // that closing waited for the step.
  std::atomic<bool> windowAliveAtCancel{false};

  int GetFileUpdates() override {
    calls.push_back("GetFileUpdates");
    // Records every entry left in the list before any transfer, so fetched shows what the wizard
    // chose to download.
    for (int i = 0; i < fileList_.Count(); ++i) fetched.push_back(fileList_[i].Description);
    // Half the first file's size is reported while holding; an empty list reports 0 of 0.
    const int size = fileList_.Count() > 0 ? fileList_[0].FileSize : 0;
    // Each 20 ms round reports progress and asks whether to cancel, which lets the window handle
    // its messages while the download holds.
    while (!release) {
      ReportFileProgress("C:\\app\\file0.dll", size / 2, size);
      bool cancel = false;
      QueryCancel(cancel);
      if (cancel) {
        windowAliveAtCancel = ::IsWindow(::FindWindowW(kWizardWindowClass, nullptr)) != FALSE;
        cancelled_ = true;
        return 0;
      }
      ::Sleep(20);
    }
    // A full report for the first file before returning, so the bars end complete.
    ReportFileProgress("C:\\app\\file0.dll", size, size);
    return fileUpdates;
  }
};

// Runs the wizard on this thread while `drive` works its window from a second thread.
// Whatever the driver leaves open is closed, so a failed check cannot hang the test.
void RunWizard(TUpdateWizard& wizard, HeldDownloadEngine& engine, const std::function<void(HWND)>& drive) {
  // After drive finishes, or returns early on a failed ASSERT, the engine is released and WM_CLOSE
  // is posted every 100 ms until no wizard window is left, so Execute below always returns.
  std::thread driver([&] {
    const HWND wizardWindow = WaitForWizard();
    if (!wizardWindow) {
      ADD_FAILURE() << "the wizard window did not show";
    } else {
      drive(wizardWindow);
    }
    engine.release = true;
    while (::IsWindow(::FindWindowW(kWizardWindowClass, nullptr))) {
      ::PostMessageW(::FindWindowW(kWizardWindowClass, nullptr), WM_CLOSE, 0, 0);
      std::this_thread::sleep_for(100ms);
    }
  });
  // Execute runs the window's message loop on this thread; the join comes after it, once the
  // window is gone.
  wizard.Execute(false);
  driver.join();
}

std::string Rtf() {
  // "授权协议内容" (the licence's text) in RTF's Unicode escapes, in bold.
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Verdana;}}\\f0\\fs18 \\b "
         "\\u25480?\\u26435?\\u21327?\\u35758?\\b0\\par \\u20869?\\u23481? 1.\\par}";
}

class WizardWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadUpdaterTexts(texts);
    wizard.Language = &texts;
    wizard.UpdateEngine = &engine;
    wizard.Caption = "岚峰教学云客户端升级";
    wizard.CreateView = WizardWindowFactory("岚峰教学云客户端更新程序");
  }

  TUpdateWizardEnglish texts;
  HeldDownloadEngine engine;
  TUpdateWizard wizard;
};

TEST_F(WizardWindowTest, EveryPageShowsItsControlsAndTheClicksLeadThroughTheUpdate) {
  // With versionCheck 11 the version page offers the download, as the checks below expect.
  engine.versionCheck = 11;
  engine.SetVersionDetails(0, 0, "2.1.0.0", "2.2.0.0", "修复了课程列表的显示");
  // A text file on the server is in the ANSI code page (936 here, as on our users' machines).
  engine.whatsNew = Utf8ToAnsi("新版本的改进:\r\n1. 课程列表更快\r\n2. 修复了登录问题");
  engine.eula = Rtf();
  // A mandatory file, a hidden one and an optional preselected one; the hidden entry must not
  // reach the check list.
  engine.files = {File("主程序", false, true, true, 4000), File("", true), File("帮助文件", false, false, true, 2000)};

  RunWizard(wizard, engine, [&](HWND w) {
    const auto ctl = [w](int id) { return ::GetDlgItem(w, id); };
    const auto place = [w, &ctl](int id) { return PlaceOnPage(w, ctl(id)); };
    // Every step button shares one place on its page: left, top, width, height.
    const std::vector<int> stepButton{224, 224, 91, 25};

    // Welcome.
    ASSERT_TRUE(WaitUntil([&] { return Usable(ctl(kStartButtonId)); }));
    RECT client{};
    ::GetClientRect(w, &client);
    EXPECT_EQ(client.right, 474);
    EXPECT_EQ(client.bottom, 284);
    EXPECT_EQ(Text(w), "岚峰教学云客户端升级");
    RECT picture{};
    ::GetWindowRect(ctl(kBillboardId), &picture);
    ::MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&picture), 2);
    // The billboard matches the size of the window's own picture, because the wizard is given no
    // picture file.
    EXPECT_EQ((std::vector<int>{picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top}),
              (std::vector<int>{9, 27, 116, 201}));
    EXPECT_EQ(Text(ctl(kWelcomeLabelId)), "请点击开始按钮来检查更新 ...");
    EXPECT_EQ(place(kWelcomeLabelId)[0], 0);
    EXPECT_EQ(place(kWelcomeLabelId)[1], 24);
    EXPECT_EQ(place(kWelcomeLabelId)[2], 263);
    EXPECT_EQ(Text(ctl(kStartButtonId)), "开始");
    EXPECT_EQ(place(kStartButtonId), stepButton);
    for (int hidden : {kControlButtonId, kWhatsNewMemoId, kEULAButtonId, kCheckListBox1Id, kCancelButtonId,
                       kRestartButtonId})
      EXPECT_FALSE(Shown(ctl(hidden))) << hidden;
    EXPECT_TRUE(lf::test::TakeScreenshot("wizard-1-start"));

    // Version.
    Click(ctl(kStartButtonId));
    ASSERT_TRUE(WaitUntil([&] { return Usable(ctl(kControlButtonId)); }));
    EXPECT_FALSE(Shown(ctl(kStartButtonId)));
    // The label's lines are joined with a bare carriage return.
    EXPECT_EQ(Text(ctl(kVersionInfoLabelId)),
              "发现新版本: :\r当前版本 : 2.1.0.0\r新版本 : 2.2.0.0\r\r修复了课程列表的显示");
    EXPECT_EQ(place(kVersionInfoLabelId)[0], 0);
    EXPECT_EQ(place(kVersionInfoLabelId)[1], 16);
    EXPECT_EQ(place(kVersionInfoLabelId)[2], 300);
    EXPECT_EQ(Text(ctl(kControlButtonId)), "获取更新");
    EXPECT_EQ(place(kControlButtonId), stepButton);
    EXPECT_TRUE(lf::test::TakeScreenshot("wizard-2-version"));

    // What's new, in the plain-text view.
    Click(ctl(kControlButtonId));
    ASSERT_TRUE(WaitUntil([&] { return Usable(ctl(kNewButtonId)); }));
    EXPECT_EQ(Text(ctl(kLabel1Id)), "最新更新说明");
    EXPECT_EQ(Text(ctl(kWhatsNewMemoId)), "新版本的改进:\r\n1. 课程列表更快\r\n2. 修复了登录问题");
    EXPECT_EQ(place(kWhatsNewMemoId), (std::vector<int>{0, 24, 313, 193}));
    EXPECT_FALSE(Shown(ctl(kWhatsNewRichEditId)));
    EXPECT_EQ(Text(ctl(kNewButtonId)), "下一步");
    EXPECT_TRUE(lf::test::TakeScreenshot("wizard-3-whatsnew"));

    // Licence, in the rich-text view; the choice enables the button and names it.
    Click(ctl(kNewButtonId));
    ASSERT_TRUE(WaitUntil([&] { return Shown(ctl(kEULAButtonId)); }));
    EXPECT_EQ(Text(ctl(kLabel2Id)), "授权协议");
    EXPECT_TRUE(Shown(ctl(kEULARichEditId)));
    EXPECT_FALSE(Shown(ctl(kEULAMemoId)));
    EXPECT_NE(Text(ctl(kEULARichEditId)).find("授权协议"), std::string::npos) << Text(ctl(kEULARichEditId));
    EXPECT_EQ(place(kEULARichEditId), (std::vector<int>{0, 24, 313, 194}));
    EXPECT_EQ(place(kRAcceptId), (std::vector<int>{1, 220, 224, 17}));
    EXPECT_EQ(place(kRNoAcceptId), (std::vector<int>{1, 238, 224, 17}));
    EXPECT_EQ(Text(ctl(kRAcceptId)), "接受");
    EXPECT_EQ(Text(ctl(kRNoAcceptId)), "不接受");
    // The licence button stays disabled until one of the two choices is made.
    EXPECT_FALSE(::IsWindowEnabled(ctl(kEULAButtonId)));
    EXPECT_TRUE(lf::test::TakeScreenshot("wizard-4-licence"));
    Click(ctl(kRNoAcceptId));
    ASSERT_TRUE(WaitUntil([&] { return Usable(ctl(kEULAButtonId)); }));
    // Refusing the licence turns the button into the exit button.
    EXPECT_EQ(Text(ctl(kEULAButtonId)), "退出");
    Click(ctl(kRAcceptId));
    ASSERT_TRUE(WaitUntil([&] { return Text(ctl(kEULAButtonId)) == "下一步"; }));
    EXPECT_EQ(::SendMessageW(ctl(kRAcceptId), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(::SendMessageW(ctl(kRNoAcceptId), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // Components: the hidden file is not listed; the mandatory one keeps its mark.
    Click(ctl(kEULAButtonId));
    const HWND list = ctl(kCheckListBox1Id);
    ASSERT_TRUE(WaitUntil([&] { return Usable(ctl(kFilesButtonId)); }));
    EXPECT_EQ(Text(ctl(kLabel3Id)), "可以更新的应用程序组件");
    EXPECT_EQ(place(kCheckListBox1Id), (std::vector<int>{0, 24, 313, 193}));
    // Only two entries, because the hidden file is left out of the list.
    ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
    const auto entry = [list](int i) {
      std::wstring text(256, L'\0');
      text.resize(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
      return Narrow(text);
    };
    const auto data = [list](int i) { return static_cast<long>(::SendMessageW(list, LB_GETITEMDATA, i, 0)); };
    EXPECT_EQ(entry(0), "主程序");
    EXPECT_EQ(entry(1), "帮助文件");
    // The mandatory file is both checked and locked; the optional one is checked only because it
    // is preselected.
    EXPECT_EQ(data(0), kCheckListChecked | kCheckListLocked);
    EXPECT_EQ(data(1), kCheckListChecked);
    const auto clickMark = [list](int i) {
      // The click point is the middle of the check mark in row i: x is half the mark's width and y
      // is the middle of that row.
      const LPARAM at = MAKELPARAM(kCheckMarkWidth / 2, i * kCheckListItemHeight + kCheckListItemHeight / 2);
      ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
      ::PostMessageW(list, WM_LBUTTONUP, 0, at);
    };
    clickMark(1);
    // Clicking the optional file's mark clears all its flags.
    ASSERT_TRUE(WaitUntil([&] { return data(1) == 0; }));
    clickMark(0);
    // A fixed wait, since a locked item gives no change to wait for; its flags must stay as they
    // were.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(data(0), kCheckListChecked | kCheckListLocked);
    EXPECT_TRUE(lf::test::TakeScreenshot("wizard-5-components"));

    // Download: both bars move while the transfer runs.
    Click(ctl(kFilesButtonId));
    ASSERT_TRUE(WaitUntil([&] {
      return Usable(ctl(kCancelButtonId)) && ::SendMessageW(ctl(kTotalProgressId), PBM_GETPOS, 0, 0) > 0;
    }));
    EXPECT_EQ(Text(ctl(kLabel4Id)), "正在下载文件...");
    EXPECT_EQ(Text(ctl(kLabel5Id)), "当前文件进度");
    EXPECT_EQ(Text(ctl(kLabel6Id)), "所有文件进度");
    EXPECT_EQ(Text(ctl(kFileLabelId)), "file0.dll");
    EXPECT_EQ(place(kFileLabelId)[0], 152);
    EXPECT_EQ(place(kFileProgressId), (std::vector<int>{0, 80, 313, 17}));
    EXPECT_EQ(place(kTotalProgressId), (std::vector<int>{0, 160, 313, 17}));
    // The held engine reports half the first file: 2000 of its 4000 bytes.
    EXPECT_EQ(::SendMessageW(ctl(kFileProgressId), PBM_GETPOS, 0, 0), 2000);
    EXPECT_EQ(::SendMessageW(ctl(kFileProgressId), PBM_GETRANGE, FALSE, 0), 4000);
    EXPECT_EQ(Text(ctl(kCancelButtonId)), "取消");
    EXPECT_TRUE(lf::test::TakeScreenshot("wizard-6-download"));
    // Lets the held download finish, which leads to the finished page.
    engine.release = true;

    // Finished, with nothing to restart: the button ends the wizard.
    ASSERT_TRUE(WaitUntil([&] { return Usable(ctl(kRestartButtonId)); }));
    EXPECT_EQ(Text(ctl(kLabel7Id)), "更新完成 ...");
    EXPECT_EQ(Text(ctl(kLabel8Id)), "");
    EXPECT_EQ(Text(ctl(kRestartButtonId)), "退出");
    EXPECT_TRUE(lf::test::TakeScreenshot("wizard-7-finished"));
    Click(ctl(kRestartButtonId));
    EXPECT_TRUE(WaitUntil([w] { return !::IsWindow(w); }));
  });

  // The unchecked file stays behind; the hidden one always comes.
  EXPECT_EQ(engine.fetched, (std::vector<std::string>{"主程序", ""}));
  EXPECT_TRUE(engine.Called("StopConnection"));
  EXPECT_FALSE(engine.Cancelled());
}

TEST_F(WizardWindowTest, ClosingDuringTheDownloadCancelsItAndClosesWhenTheStepHasReturned) {
  // AutoStart and AutoRun take the wizard to the download by themselves.
  wizard.AutoStart = true;
  wizard.AutoRun = true;
  // With versionCheck 8 and AutoRun the wizard goes to the download by itself, as the check below
  // waits for.
  engine.versionCheck = 8;
  engine.files = {File("主程序", false, false, true, 1000)};

  RunWizard(wizard, engine, [&](HWND w) {
    const HWND total = ::GetDlgItem(w, kTotalProgressId);
    // The total bar moving shows the download is under way before the window is closed.
    ASSERT_TRUE(WaitUntil([&] { return Shown(total) && ::SendMessageW(total, PBM_GETPOS, 0, 0) > 0; }));
    // AutoRun leaves Cancel disabled; the close box is the user's way out.
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(w, kCancelButtonId)));
    ::PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([w] { return !::IsWindow(w); }));
  });

  // The engine saw the cancel while the window still existed, so the window waited for the
  // download step to return before it went.
  EXPECT_TRUE(engine.windowAliveAtCancel);
  EXPECT_TRUE(engine.Cancelled());
  EXPECT_TRUE(engine.Called("StopConnection"));
}

// ---- The program ------------------------------------------------------------------------------

// A text's bytes in UTF-16 with its byte-order mark.
std::string Utf16File(const std::string& text) {
  // FF FE is the little-endian UTF-16 byte-order mark; each code unit follows with its low byte
  // first.
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : Utf8ToUtf16(text)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(UpdaterSettings, TheSiteFileReplacesTheBuiltInAddress) {
  const std::string builtIn = BuiltInUpdateURL();
  EXPECT_EQ(builtIn, LF_UPDATER_UPDATE_URL);
  struct Case {
    const char* name;
    std::string file;
    std::string url;
  } cases[] = {
      {"no file content", "", builtIn},
      {"other section", "[Client]\r\nURL=http://x.example/u.inf\r\n", builtIn},
      {"empty key", "[Update]\r\nURL=\r\n", builtIn},
      {"address", "[Client]\r\nUpdateCheck=1\r\n[update]\r\nurl = http://10.0.0.5:8080/lfeduclient/update.inf\r\n",
       "http://10.0.0.5:8080/lfeduclient/update.inf"},
      {"UTF-16", Utf16File("[Update]\r\nURL=http://升级.example/u.inf\r\n"), "http://升级.example/u.inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateURLFromSiteFile(c.file, builtIn), c.url) << c.name;
}

TEST(UpdaterSettings, TheMainFormSetsUpTheEngineAndTheWizard) {
  const auto folder = std::filesystem::temp_directory_path() / "lf-updater-settings";
  std::filesystem::create_directories(folder);
  // Written in binary mode so the CRLF line ends reach the file unchanged.
  std::ofstream(folder / "lfedu-site.ini", std::ios::binary) << "[Update]\r\nURL=http://site.example/u.inf\r\n";
  // A null view factory is enough, because only the constructor runs and the wizard is never
  // executed.
  TForm1 form(Narrow(folder.wstring()), nullptr);
  EXPECT_EQ(form.UpdateEngine1.URL, "http://site.example/u.inf");
  EXPECT_EQ(form.UpdateEngine1.TimeOut, 3000);
  EXPECT_TRUE(form.UpdateEngine1.Logging);
  EXPECT_EQ(form.UpdateEngine1.LogFileName(), "UPDATE.LOG");
  EXPECT_TRUE(form.UpdateEngine1.UseWinTempDir);
  EXPECT_FALSE(form.UpdateEngine1.PostUpdateInfo.Enabled);
  EXPECT_TRUE(form.UpdateWizard1.AutoStart);
  // Off because this site file has no AutoRun key.
  EXPECT_FALSE(form.UpdateWizard1.AutoRun);
  EXPECT_EQ(form.UpdateWizard1.Caption, "岚峰教学云客户端升级");
  EXPECT_EQ(form.UpdateWizard1.Language, &form.UpdateWizardEnglish1);
  EXPECT_EQ(form.UpdateWizardEnglish1.ExitButton, "退出");
  EXPECT_EQ(form.UpdateWizard1.UpdateEngine, &form.UpdateEngine1);
  // An unset APPDATA reads as empty, matching the bare "\lfeduupdate" that getuserpath gives then.
  const std::string appData = Narrow(_wgetenv(L"APPDATA") ? _wgetenv(L"APPDATA") : L"");
  EXPECT_EQ(form.getuserpath(), appData + "\\lfeduupdate");
  std::filesystem::remove_all(folder);
}

TEST(UpdaterProgram, AnUnreachableServerShowsTheTwoLinesAndExitEndsTheProgram) {
  // A local server that never accepts a connection, so the update check fails.
  lf::test::LocalServer server(lf::test::ServerKind::NoAccept);
  const auto folder = std::filesystem::temp_directory_path() / "lf-updater-unreachable";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // A copy in a fresh folder makes the site file written beside it the one the program reads.
  std::filesystem::copy_file(lf::test::ProgramFile("updater"), folder / "updater.exe");
  std::ofstream(folder / "lfedu-site.ini", std::ios::binary)
      << "[Update]\r\nURL=" << server.Url("/lfeduclient/update.inf") << "\r\n";

  lf::test::Process updater(folder / "updater.exe", {}, folder);
  const HWND w = WaitForWizard(updater.Id(), 30s);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Text(w), "岚峰教学云客户端升级");
  const HWND label = ::GetDlgItem(w, kVersionInfoLabelId);
  const HWND button = ::GetDlgItem(w, kControlButtonId);
  // Up to a minute for the failed connection to finish and enable the button.
  EXPECT_TRUE(WaitUntil([&] { return Usable(button); }, 60s));
  EXPECT_EQ(Text(label), "不能连接到更新服务器\r在服务器没有发现更新");
  EXPECT_EQ(Text(button), "退出");
  EXPECT_TRUE(lf::test::TakeScreenshot("updater-unreachable"));
  Click(button);
  const auto code = updater.Wait(30s);
  // An updater that has not exited within 30 s is killed so it cannot outlive the test; the empty
  // code then fails the check.
  if (!code) updater.Kill();
  EXPECT_EQ(code, 0);

  const std::wstring appData = _wgetenv(L"APPDATA") ? _wgetenv(L"APPDATA") : L"";
  // FormCreate created the working folder under APPDATA before running the wizard.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(appData) / "lfeduupdate"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lf::updater::win32

#endif  // _WIN32
