// The real updater.exe under Wine, driven like a person: a test finds the wizard's
// window, reads its controls and clicks its buttons, against the local update server.
// The installed "client" is the stand-in application, version 1.0 (testapp_v1); the
// server publishes 1.1 (testapp_v2), signed with the key the programs carry.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../wine/screenshot.h"
#include "gui_driver.h"
#include "e2e_support.h"
#include "programs.h"
#include "signed_release.h"
#include "win32/wizard_ids.h"

namespace fs = std::filesystem;
namespace gui = lf::test::gui;
namespace ids = lf::updater::win32;
using lf::test::LocalServer;
using lf::test::Process;
using lf::test::ProgramFile;
using lf::test::Read;
using lf::test::Write;

namespace {


// GBK bytes of a UTF-8 text: the server's texts are in the users' code page.
std::string Gbk(const std::string& utf8) {
  // Converts in two passes through UTF-16, calling each conversion first with no buffer to learn
  // the length; code page 936 is GBK. An empty input makes the first call return 0 and so gives an
  // empty result.
  const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), wide);
  const int size = WideCharToMultiByte(936, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(936, 0, w.data(), wide, out.data(), size, nullptr, nullptr);
  return out;
}

// Publish reads these options, and tests set them with designated initializers such as
// {.chunkDelay = 0.2}; the fields not named keep their defaults.
struct ReleaseOptions {
  bool newer = true;          // the server's release is newer than the installed one
  bool brokenFile = false;    // help.txt answers 404
  double chunkDelay = 0;      // seconds between the client program's 4 KiB pieces
};

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static counter n and the process id together give every test in every run a folder of
    // its own under the temp directory.
    static int n = 0;
    root_ = fs::temp_directory_path() / ("lf-updater-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n++));
    app_ = root_ / "LF client";
    fs::create_directories(app_);
    // The installed side is the updater, testapp_v1 under the program name the control file uses,
    // and help 1.0; no skin.dat exists yet.
    fs::copy_file(ProgramFile("updater"), app_ / "updater.exe");
    fs::copy_file(ProgramFile("testapp_v1"), app_ / "LFeduApp.exe");
    Write(app_ / "help.txt", "help 1.0");
  }
  void TearDown() override {
    // Kills any updater a failed test left running before the folder is removed.
    if (updater_) updater_->Kill();
    std::error_code ignored;
    // Removal is retried for up to about 5 s (50 tries, 100 ms apart) with errors ignored, so a
    // folder that cannot be removed yet does not fail the test.
    for (int attempt = 0; attempt < 50 && fs::exists(root_); ++attempt) {
      fs::remove_all(root_, ignored);
      if (fs::exists(root_)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  void Publish(LocalServer& server, const ReleaseOptions& options = {}) {
    const fs::path site = server.RootDir() / "lfeduclient";
    fs::create_directories(site);
    fs::copy_file(ProgramFile(options.newer ? "testapp_v2" : "testapp_v1"), site / "LFeduApp.exe");
    Write(site / "help.txt", "help 1.1");
    Write(site / "skin.dat", "skin 1.1");
    Write(site / "whatsnew.txt", Gbk("岚峰教学云客户端 1.1\r\n- 白板课程打开更快\r\n- 登录更稳定\r\n"));
    Write(site / "eula.txt", Gbk("使用本软件即表示您同意岚峰教学云平台的授权协议。\r\n"));
    const std::string base = server.Url("/lfeduclient/");
    const std::string version = options.newer ? "1.1.0.0" : "1.0.0.0";
    // The control file is written in GBK, like the texts it links to. Each file entry carries a
    // SHA-256 line of the served content, file1 is mandatory and file3 hidden, and file1's
    // filesize comes from the copied program.
    Write(site / "update.inf",
          Gbk("[update]\r\ndescr=岚峰教学云客户端 " + version + "\r\nnewversion=" + version +
              "\r\nlocalversion={APP}\\LFeduApp.exe\r\n"
              "[whatsnew]\r\nfile=" + base + "whatsnew.txt\r\n" + lf::test::Sha256LineOf(site / "whatsnew.txt") +
              "[eula]\r\nfile=" + base + "eula.txt\r\n" + lf::test::Sha256LineOf(site / "eula.txt") +
              "[application]\r\nappupdate=1\r\nappname=LFeduApp.exe\r\nappparam=--after-update\r\nappcomps=LFeduApp.exe\r\n"
              "[files]\r\ncount=3\r\n"
              "[file1]\r\nurl=" + base + "LFeduApp.exe\r\nlocalversion={APP}\\LFeduApp.exe\r\nnewversion=" + version +
              "\r\ntargetdir={APP}\r\ndescr=客户端主程序\r\nmandatory=1\r\nfilesize=" +
              std::to_string(fs::file_size(site / "LFeduApp.exe")) + "\r\n" + lf::test::Sha256LineOf(site / "LFeduApp.exe") +
              "[file2]\r\nurl=" + base + "help.txt\r\ntargetdir={APP}\r\ndescr=帮助文件\r\nfilesize=8\r\n" +
              lf::test::Sha256Line("help 1.1") +
              "[file3]\r\nurl=" + base + "skin.dat\r\ntargetdir={APP}\r\ndescr=界面皮肤\r\nhidden=1\r\nfilesize=8\r\n" +
              lf::test::Sha256Line("skin 1.1")));
    lf::test::SignWithTestKey(site / "update.inf");
    // Rules form one JSON object keyed by path. With both options set, the two entries are joined
    // by ", "; with neither, the server gets "{}", which replaces any rules an earlier Publish
    // left on the same server.
    std::string rules = "{";
    if (options.brokenFile) rules += "\"/lfeduclient/help.txt\": {\"status\": 404}";
    if (options.chunkDelay > 0) {
      if (rules.size() > 1) rules += ", ";
      rules += "\"/lfeduclient/LFeduApp.exe\": {\"chunk_delay\": " + std::to_string(options.chunkDelay) + "}";
    }
    server.SetRules(rules + "}");
    // The updater learns the URL from lfedu-site.ini beside it, so this file must be written
    // before StartUpdater.
    PointAt(server.Url("/lfeduclient/update.inf"));
  }

  // The site file beside the programs names the update server.
  void PointAt(const std::string& url) { Write(app_ / "lfedu-site.ini", "[Update]\r\nURL=" + url + "\r\n"); }

  HWND StartUpdater() {
    // Starts with no arguments and the app folder as working directory; the wizard is then found
    // by its title among the process's visible top-level windows.
    updater_ = std::make_unique<Process>(app_ / "updater.exe", std::vector<std::string>{}, app_);
    HWND wizard = gui::WaitForWindow(updater_->Id(), "岚峰教学云客户端升级");
    // This is EXPECT rather than ASSERT: on a time-out the failure is recorded and the test goes
    // on with a null handle.
    EXPECT_TRUE(wizard) << "no wizard window";
    return wizard;
  }

  // Waits until the control is shown and usable, as a person waits for a button.
  HWND Ready(HWND wizard, int id, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // Returns the control even when the wait ran out; by then the failure has been recorded
    // together with the control ID.
    HWND control = gui::Control(wizard, id);
    EXPECT_TRUE(gui::WaitUntil([&] { return gui::Shown(control) && gui::Enabled(control); }, limit))
        << "control " << id << " not ready";
    return control;
  }
  std::string TextOf(HWND wizard, int id) { return gui::Text(gui::Control(wizard, id)); }
  void Shot(const std::string& name) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the page paint
    lf::test::TakeScreenshot(name);
  }
  // True only if the updater exited within 30 s.
  bool UpdaterEnds() { return updater_->Wait(std::chrono::seconds(30)).has_value(); }

  std::vector<std::string> Starts() const {
    std::vector<std::string> lines;
    // Reads the lines of started.log in the app folder. An absent file gives an empty list, which
    // the cancel test relies on.
    std::ifstream in(app_ / "started.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path root_, app_;
  std::unique_ptr<Process> updater_;
};

TEST_F(UpdaterTest, NoNewerVersion) {
  LocalServer server(lf::test::ServerKind::Http);
  // With newer=false the server's release matches the installed one.
  Publish(server, {.newer = false});
  HWND wizard = StartUpdater();
  HWND button = Ready(wizard, ids::kControlButtonId);
  EXPECT_NE(TextOf(wizard, ids::kVersionInfoLabelId).find("没有新版本可用"), std::string::npos)
      << TextOf(wizard, ids::kVersionInfoLabelId);
  EXPECT_EQ(gui::Text(button), "退出");
  Shot("updater-no-new-version");
  gui::Click(button);
  EXPECT_TRUE(UpdaterEnds());
  // Even with nothing to install, the updater leaves its lfeduupdate folder under APPDATA. A
  // missing APPDATA makes this path relative to the working directory.
  EXPECT_TRUE(fs::exists(fs::path(lf::platform::Environment("APPDATA").value_or("")) / "lfeduupdate"));
}

TEST_F(UpdaterTest, AWholeUpdateEndsWithTheNewClientStarted) {
  LocalServer server(lf::test::ServerKind::Http);
  // A 10 ms pause per 4 KiB piece of the client program keeps the download slow enough for the
  // progress bars to be seen moving.
  Publish(server, {.chunkDelay = 0.01});
  HWND wizard = StartUpdater();

  HWND get = Ready(wizard, ids::kControlButtonId);
  EXPECT_NE(TextOf(wizard, ids::kVersionInfoLabelId).find("发现新版本"), std::string::npos)
      << TextOf(wizard, ids::kVersionInfoLabelId);
  EXPECT_EQ(gui::Text(get), "获取更新");
  Shot("updater-1-version");
  gui::Click(get);

  HWND next = Ready(wizard, ids::kNewButtonId);
  EXPECT_NE(TextOf(wizard, ids::kWhatsNewMemoId).find("白板课程打开更快"), std::string::npos)
      << TextOf(wizard, ids::kWhatsNewMemoId);
  Shot("updater-2-whatsnew");
  gui::Click(next);

  // Accept is clicked first, and the page's button is then awaited as the way on.
  HWND accept = Ready(wizard, ids::kRAcceptId);
  EXPECT_NE(TextOf(wizard, ids::kEULAMemoId).find("授权协议"), std::string::npos);
  gui::Click(accept);
  HWND eulaNext = Ready(wizard, ids::kEULAButtonId);
  EXPECT_EQ(gui::Text(eulaNext), "下一步");
  Shot("updater-3-licence");
  gui::Click(eulaNext);

  HWND list = Ready(wizard, ids::kCheckListBox1Id);
  // The client program (mandatory: checked and locked) and the help file; the hidden
  // skin file is not listed.
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  // The item data holds the check flags: the mandatory client program is checked and locked, and
  // the help file is only checked.
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 0, 0), ids::kCheckListChecked | ids::kCheckListLocked);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), ids::kCheckListChecked);
  Shot("updater-4-components");
  gui::Click(Ready(wizard, ids::kFilesButtonId));

  // Both bars move while the client program arrives piece by piece.
  HWND fileBar = gui::Control(wizard, ids::kFileProgressId);
  HWND totalBar = gui::Control(wizard, ids::kTotalProgressId);
  // Only the highest positions seen count, because a single reading taken after the download could
  // not show that the bars moved.
  int fileMax = 0, totalMax = 0;
  bool shot = false;
  HWND restart = gui::Control(wizard, ids::kRestartButtonId);
  gui::WaitUntil(
      [&] {
        const int file = static_cast<int>(SendMessageW(fileBar, PBM_GETPOS, 0, 0));
        const int total = static_cast<int>(SendMessageW(totalBar, PBM_GETPOS, 0, 0));
        fileMax = std::max(fileMax, file);
        totalMax = std::max(totalMax, total);
        // One screenshot is taken, the first time the file bar is visible and past zero.
        if (!shot && file > 0 && gui::Shown(fileBar)) {
          Shot("updater-5-download");
          shot = true;
        }
        // Polling ends when the restart button is shown and enabled, or after 60 s; the wait's
        // result is not checked here.
        return gui::Shown(restart) && gui::Enabled(restart);
      },
      std::chrono::seconds(60));
  EXPECT_GT(fileMax, 0);
  EXPECT_GT(totalMax, 0);
  EXPECT_EQ(gui::Text(restart), "重新启动");
  Shot("updater-6-finished");
  gui::Click(restart);
  // The engine asks before it closes the program to replace it.
  HWND question = gui::WaitForMessageBox(updater_->Id());
  ASSERT_TRUE(question);
  Shot("updater-7-restart-question");
  // Posting IDYES answers the question as the Yes button would, without touching the box's
  // controls.
  PostMessageW(question, WM_COMMAND, IDYES, 0);

  // The restart helper replaces the client after the updater has ended and starts it.
  EXPECT_TRUE(UpdaterEnds());
  // started.log appears only once the new client runs after the updater has ended, hence this
  // separate 60 s wait.
  ASSERT_TRUE(gui::WaitUntil([&] { return !Starts().empty(); }, std::chrono::seconds(60)));
  // The last start must be the new program, run in the app folder with the appparam from the
  // control file.
  EXPECT_EQ(Starts().back(), "version=2 folder=" + app_.string() + " args=--after-update");
  EXPECT_EQ(Read(app_ / "LFeduApp.exe"), Read(ProgramFile("testapp_v2")));
  EXPECT_EQ(Read(app_ / "help.txt"), "help 1.1");
  // The hidden skin file is installed even though it was never listed.
  EXPECT_EQ(Read(app_ / "skin.dat"), "skin 1.1");
}

TEST_F(UpdaterTest, DecliningTheLicenceEndsWithNothingInstalled) {
  LocalServer server(lf::test::ServerKind::Http);
  Publish(server);
  HWND wizard = StartUpdater();
  gui::Click(Ready(wizard, ids::kControlButtonId));
  gui::Click(Ready(wizard, ids::kNewButtonId));
  gui::Click(Ready(wizard, ids::kRNoAcceptId));
  HWND exit = Ready(wizard, ids::kEULAButtonId);
  // Choosing not to accept turns the licence button into the exit button only after the click is
  // handled, hence the wait on its text.
  EXPECT_TRUE(gui::WaitUntil([&] { return gui::Text(exit) == "退出"; }));
  Shot("updater-licence-declined");
  gui::Click(exit);
  EXPECT_TRUE(UpdaterEnds());
  EXPECT_EQ(Read(app_ / "LFeduApp.exe"), Read(ProgramFile("testapp_v1")));
  EXPECT_EQ(Read(app_ / "help.txt"), "help 1.0");
}

TEST_F(UpdaterTest, CancelDuringASlowDownloadLeavesTheOldFiles) {
  LocalServer server(lf::test::ServerKind::Http);
  // A 200 ms pause per 4 KiB piece keeps the client program's download running long enough to
  // cancel it midway.
  Publish(server, {.chunkDelay = 0.2});
  HWND wizard = StartUpdater();
  gui::Click(Ready(wizard, ids::kControlButtonId));
  gui::Click(Ready(wizard, ids::kNewButtonId));
  gui::Click(Ready(wizard, ids::kRAcceptId));
  gui::Click(Ready(wizard, ids::kEULAButtonId));
  gui::Click(Ready(wizard, ids::kFilesButtonId));
  HWND cancel = Ready(wizard, ids::kCancelButtonId);
  HWND fileBar = gui::Control(wizard, ids::kFileProgressId);
  // Cancel is clicked only after the file bar has moved, so it lands during a transfer.
  EXPECT_TRUE(gui::WaitUntil([&] { return SendMessageW(fileBar, PBM_GETPOS, 0, 0) > 0; }));
  Shot("updater-cancel");
  gui::Click(cancel);
  // The stopped transfer is reported as a failed download; OK ends the wizard.
  HWND box = gui::WaitForMessageBox(updater_->Id());
  ASSERT_TRUE(box);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(UpdaterEnds());
  EXPECT_EQ(Read(app_ / "LFeduApp.exe"), Read(ProgramFile("testapp_v1")));
  EXPECT_EQ(Read(app_ / "help.txt"), "help 1.0");
  // The client was never started.
  EXPECT_TRUE(Starts().empty());
}

TEST_F(UpdaterTest, AFailedDownloadIsReported) {
  LocalServer server(lf::test::ServerKind::Http);
  // help.txt answers 404, so one download of the update fails.
  Publish(server, {.brokenFile = true});
  HWND wizard = StartUpdater();
  gui::Click(Ready(wizard, ids::kControlButtonId));
  gui::Click(Ready(wizard, ids::kNewButtonId));
  gui::Click(Ready(wizard, ids::kRAcceptId));
  gui::Click(Ready(wizard, ids::kEULAButtonId));
  gui::Click(Ready(wizard, ids::kFilesButtonId));
  HWND box = gui::WaitForMessageBox(updater_->Id(), std::chrono::seconds(60));
  ASSERT_TRUE(box);
  std::string texts;
  // The box's message lives in its child windows, so the texts of all of them are joined, one per
  // line, and then searched.
  EnumChildWindows(
      box,
      [](HWND child, LPARAM param) -> BOOL {
        *reinterpret_cast<std::string*>(param) += gui::Text(child) + "\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  EXPECT_NE(texts.find("下载更新失败"), std::string::npos) << texts;
  Shot("updater-download-failed");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(UpdaterEnds());
  // The help file keeps its old content after the failed download.
  EXPECT_EQ(Read(app_ / "help.txt"), "help 1.0");
}

}  // namespace
#endif
