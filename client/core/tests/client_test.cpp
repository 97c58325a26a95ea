// The client's windows driven by a scripted browser: start, sign-in, sign-out, popups,
// the update check and the page bridge.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/design.h"
#include "client/update_check.h"
#include "fakes.h"

namespace lf::client {
namespace {

using testing::FakeLoginView;
using testing::FakePopupView;
using testing::World;

// The login and teacher home addresses built from World::TestSettings' default web root.
const std::string kLogin = "http://www.lfedu.example/site/login";
const std::string kHome = "http://www.lfedu.example/home/techer/default";

// Gives -1 when the entry is absent, so order checks can compare positions directly.
std::ptrdiff_t IndexOf(const testing::Log& log, const std::string& entry) {
  auto it = std::find(log.begin(), log.end(), entry);
  return it == log.end() ? -1 : it - log.begin();
}

// The whiteboard install path comes from the registry, the web root is the default, World::Start's
// script signs in the one modal login, and the main window then opens the home page.
TEST(StartSequence, LoginFirstThenTheHomePage) {
  World w;
  // The registry path leads to the executable only because the folder and file also exist in the
  // fake file system.
  w.registry.machine["SOFTWARE\\Korvane\\VelaBoardPro"] = "C:\\VB";
  w.files.dirs.insert("C:\\VB");
  w.files.files["C:\\VB\\VelaBoardPro.exe"] = "";
  ClientApp& app = w.Start();

  EXPECT_EQ(app.State().WhiteboardExe, "C:\\VB\\VelaBoardPro.exe");
  EXPECT_EQ(app.State().WebRoot, "www.lfedu.example");
  EXPECT_TRUE(app.State().LoginDone);
  EXPECT_EQ(w.host.terminates, 0);
  ASSERT_EQ(w.host.logins.size(), 1u);
  EXPECT_EQ(w.host.logins[0]->browser.navigations, std::vector<std::string>{kLogin});
  EXPECT_EQ(w.mainView.browser.navigations, std::vector<std::string>{kHome});
  // Emulation value, then the modal login, then the home page.
  const auto dword = IndexOf(w.log, "dword LFeduApp.exe=8000");
  const auto modalEnd = IndexOf(w.log, "modal end");
  const auto home = IndexOf(w.log, "main navigate " + kHome);
  // The dword >= 0 check stops a missing entry, whose index is -1, from passing the comparison.
  EXPECT_TRUE(dword >= 0 && dword < IndexOf(w.log, "modal begin") && modalEnd < home) << ::testing::PrintToString(w.log);
  // Once the login has closed, the main window's keyboard handler is in force.
  EXPECT_EQ(app.Hooks().Current(), &app.Main());
}

TEST(StartSequence, AddressesComeFromTheSettingsFileAsTheyAre) {
  World w;
  // The settings file sits at World::kSettingsFile. A web root with an IP and a port is used
  // verbatim for both the login and home addresses.
  w.files.files[World::kSettingsFile] = "[SYSTEM]\r\nwebroot=10.1.2.3:8080\r\n";
  w.registry.failWrites = true;  // the emulation value cannot be written: the start goes on
  // The sign-in address lies on the configured root, so the login ends normally.
  w.Start("http://10.1.2.3:8080/home/student/index");
  EXPECT_EQ(w.host.logins[0]->browser.navigations[0], "http://10.1.2.3:8080/site/login");
  EXPECT_EQ(w.mainView.browser.navigations, std::vector<std::string>{"http://10.1.2.3:8080/home/techer/default"});
}

// With an empty sign-in address no script is queued, so FakeHost::ShowModal closes the login
// through its close box. LoginDone stays false and Terminate is called once.
TEST(StartSequence, ClosingTheLoginWindowEndsTheProgram) {
  World w;
  ClientApp& app = w.Start("");
  EXPECT_FALSE(app.State().LoginDone);
  EXPECT_EQ(w.host.terminates, 1);
  EXPECT_TRUE(app.TerminateRequested());
}

// Each case uses a fresh World. Lower-case markers count wherever they appear, even in a query or
// frame path; capitalised ones and the bare login page do not.
TEST(LoginWindow, SignedInMarkersInAnyFrameEndTheLogin) {
  struct Case {
    const char* url;
    bool ends;
  };
  const Case cases[] = {
      {"http://www.lfedu.example/home/techer/default", true},
      {"http://www.lfedu.example/home/student/default", true},
      {"http://www.lfedu.example/site/login?next=student", true},  // the login page itself
      {"http://www.lfedu.example/frame/teacherstuff/techerpanel", true},
      {"http://www.lfedu.example/home/Techer/default", false},
      {"http://www.lfedu.example/home/Student/default", false},
      {"http://www.lfedu.example/site/login", false},
      {"about:blank", false},
  };
  for (const Case& c : cases) {
    World w;
    w.host.loginScripts.push_back([&](LoginWindow& login, FakeLoginView& view) {
      // Reported as a frame navigation; a matching address closes the modal login during this
      // call.
      login.EwbCore1NavigateComplete2(c.url);
      EXPECT_EQ(view.closed, c.ends) << c.url;
    });
    w.Start("");
    EXPECT_EQ(w.App().State().LoginDone, c.ends) << c.url;
    // Without a sign-in, the fallback close box ends the program.
    EXPECT_EQ(w.host.terminates, c.ends ? 0 : 1) << c.url;
  }
}

// Document-complete copies the browser title into the login's title text. The settings button
// opens the dialog and then reloads the login page from whatever root is now in force.
TEST(LoginWindow, TitleAndSettingsButton) {
  World w;
  w.host.loginScripts.push_back([&](LoginWindow& login, FakeLoginView& view) {
    view.browser.title = "登录 - 岚峰教学云平台";
    login.EwbCore1DocumentComplete();
    EXPECT_EQ(view.titleText, "登录 - 岚峰教学云平台");

    // Saved: the login page comes from the new address at once.
    w.host.settingsScript = [](SettingsDialog& d, testing::FakeSettingsView& v) {
      v.text = "new.example";
      d.btn_saveClick();
    };
    login.sTitleBar1Items0Click();
    // Cancelled: reloaded from the unchanged address.
    w.host.settingsScript = [](SettingsDialog& d, testing::FakeSettingsView& v) {
      v.text = "ignored.example";
      d.btn_cancelClick();
    };
    login.sTitleBar1Items0Click();
    // One navigation comes from the start and one from each button press. The cancel reloads from
    // new.example because the earlier save already took effect.
    EXPECT_EQ(view.browser.navigations,
              (std::vector<std::string>{kLogin, "http://new.example/site/login", "http://new.example/site/login"}));
    // Signing in on the new root moves the home page there too.
    login.EwbCore1NavigateComplete2("http://new.example/home/techer/default");
  });
  w.Start("");
  EXPECT_EQ(w.mainView.browser.navigations, std::vector<std::string>{"http://new.example/home/techer/default"});
}

// A login address in the main window is treated as a sign-out. The browser stops, the main window
// and popups hide, and a new modal login runs before the main window shows again.
TEST(MainWindow, SignOutHidesEverythingAndRunsANewLogin) {
  World w;
  ClientApp& app = w.Start();
  w.mainView.Show();
  w.mainView.browser.links = {{"http://www.lfedu.example/p1", "800", "600"}};
  app.Main().EwbCore1NewWindow3("http://www.lfedu.example/p1");
  app.Main().EwbCore1NewWindow3("http://www.lfedu.example/p2");
  ASSERT_EQ(w.host.popups.size(), 2u);

  // This runs while the second login is modal.
  w.host.loginScripts.push_back([&](LoginWindow& login, FakeLoginView&) {
    EXPECT_FALSE(w.mainView.visible);
    for (auto& p : w.host.popups) EXPECT_FALSE(p->visible);
    EXPECT_FALSE(app.State().LoginDone);  // cleared by the new login window
    // A frame of the signed-out page reports its address while the login runs.
    app.Main().EwbCore1NavigateComplete2("http://www.lfedu.example/site/login/frame");
    login.EwbCore1NavigateComplete2("http://www.lfedu.example/home/student/x");
  });
  w.log.clear();
  // Only the entries after the cleared log are checked, so "main stop" must be the very first
  // effect of the sign-out.
  app.Main().EwbCore1NavigateComplete2("http://www.lfedu.example/site/login?expired=1");

  EXPECT_EQ(w.host.logins.size(), 2u);  // one new login, not one per frame
  EXPECT_EQ(w.log.front(), "main stop");
  // The home page is reloaded only after the modal login has ended.
  EXPECT_LT(IndexOf(w.log, "modal end"), IndexOf(w.log, "main navigate " + kHome));
  EXPECT_EQ(w.log.back(), "main show");
  EXPECT_TRUE(w.mainView.visible);
  for (auto& p : w.host.popups) EXPECT_FALSE(p->visible) << "popups stay hidden";
  EXPECT_EQ(w.host.terminates, 0);
  // The new login window's keyboard handler stays in force.
  EXPECT_EQ(app.Hooks().Current(), app.CurrentLogin());

  // A page without the marker does nothing; closing a later login ends the program.
  app.Main().EwbCore1NavigateComplete2("http://www.lfedu.example/home/techer/default");
  // An address without the marker starts no login.
  EXPECT_EQ(w.host.logins.size(), 2u);
  // No scripts are left, so this third login closes through its close box and the program ends.
  app.Main().EwbCore1NavigateComplete2("http://www.lfedu.example/site/login");
  EXPECT_EQ(w.host.terminates, 1);
}

TEST(MainWindow, NewWindowsOpenInPopupsSizedByTheLink) {
  World w;
  ClientApp& app = w.Start();
  const std::string url = "http://www.lfedu.example/course/7";
  struct Case {
    const char* what;
    std::vector<DocumentLink> links;
    int width, height;  // 0: design size kept
  };
  // The size comes from the last link's width and height, and only when both parse as whole
  // numbers. Otherwise the popup keeps its design size, which the fake records as 0.
  const Case cases[] = {
      {"declared 800 x 600", {{url, "800", "600"}}, 800, 600},
      {"no link", {}, 0, 0},
      {"not a whole number", {{url, "800px", "600"}}, 0, 0},
      {"last link lacks fwidth", {{url, "800", "600"}, {url, std::nullopt, "600"}}, 0, 0},
  };
  for (const Case& c : cases) {
    w.mainView.browser.links = c.links;
    // The browser opens the new window in the returned view. Each call makes a new popup, so the
    // popup count at the end equals the number of cases.
    WindowView* target = app.Main().EwbCore1NewWindow3(url);
    FakePopupView& popup = *w.host.popups.back();
    EXPECT_EQ(target, &popup) << c.what;
    EXPECT_EQ(&app.CurrentPopup()->View(), &popup) << c.what;
    EXPECT_EQ(popup.width, c.width) << c.what;
    EXPECT_EQ(popup.height, c.height) << c.what;
    EXPECT_EQ(popup.browser.navigations, std::vector<std::string>{url}) << c.what;
    EXPECT_TRUE(popup.visible) << c.what;
    // The newest popup's keyboard handler takes over.
    EXPECT_EQ(app.Hooks().Current(), app.CurrentPopup()) << c.what;
  }
  EXPECT_EQ(app.Popups().size(), std::size(cases));
}

TEST(PopupWindow, NewWindowStaysInThePopupWithRoomForTheFrame) {
  World w;
  ClientApp& app = w.Start();
  app.Main().EwbCore1NewWindow3("http://www.lfedu.example/a");
  FakePopupView& view = *w.host.popups.back();
  PopupWindow& popup = *app.CurrentPopup();
  view.browser.links = {{"http://www.lfedu.example/b", "800", "600"}};

  // Inside a popup the link opens in the same popup and no new one is made. The 800 × 600 link
  // size becomes an outer size of 810 × 630, with 10 and 30 added for the frame.
  EXPECT_EQ(popup.EwbCore1NewWindow3("http://www.lfedu.example/b"), &view);
  EXPECT_EQ(view.width, 810);
  EXPECT_EQ(view.height, 630);
  EXPECT_EQ(view.browser.navigations.back(), "http://www.lfedu.example/b");
  EXPECT_EQ(w.host.popups.size(), 1u);

  // A link without a size leaves the popup as it is.
  view.browser.links.clear();
  // With no size, the outer size stays at 810 from the step before.
  popup.EwbCore1NewWindow3("http://www.lfedu.example/c");
  EXPECT_EQ(view.width, 810);
}

TEST(PopupWindow, TitleHistoryButtonsAndMinimising) {
  World w;
  ClientApp& app = w.Start();
  app.Main().EwbCore1NewWindow3("http://www.lfedu.example/a");
  FakePopupView& view = *w.host.popups.back();
  PopupWindow& popup = *app.CurrentPopup();

  // 60 characters of title: the caption shows the first 50, the hint all of it.
  std::string title;
  // Each repeat is 10 characters of 3 UTF-8 bytes, so 60 characters in all. The caption cut of 50
  // characters is 150 bytes, which shows the cut counts characters, not bytes.
  for (int i = 0; i < 6; ++i) title += "岚峰教学云平台课程页面";  // 10 characters each
  view.browser.title = title;
  popup.EwbCore1DocumentComplete();
  EXPECT_EQ(view.hints[design::kPopupTitleItem], title);
  EXPECT_EQ(view.captions[design::kPopupTitleItem], title.substr(0, 50 * 3));
  view.browser.title = "短";
  popup.EwbCore1DocumentComplete();
  // A short title is shown whole.
  EXPECT_EQ(view.captions[design::kPopupTitleItem], "短");

  // Enabled before any navigation; then the browser's reports.
  EXPECT_TRUE(view.enabled[0] && view.enabled[1]);
  popup.EwbCore1CommandStateChange(CSC_NAVIGATEBACK, false);
  popup.EwbCore1CommandStateChange(CSC_NAVIGATEFORWARD, false);
  // An unknown command id changes neither button.
  popup.EwbCore1CommandStateChange(-1, true);
  EXPECT_FALSE(view.enabled[0]);
  EXPECT_FALSE(view.enabled[1]);
  popup.EwbCore1CommandStateChange(CSC_NAVIGATEBACK, true);
  EXPECT_TRUE(view.enabled[0]);
  EXPECT_FALSE(view.enabled[1]);

  // Buttons a control refuses are no error.
  view.browser.refuse = true;
  // Refused history calls are still logged and raise no error.
  popup.sTitleBar1Items0Click();
  popup.sTitleBar1Items1Click();
  popup.sTitleBar1Items2Click();
  EXPECT_EQ(std::vector<std::string>(w.log.end() - 3, w.log.end()),
            (std::vector<std::string>{"popup1 back", "popup1 forward", "popup1 refresh"}));

  struct Step {
    unsigned command;
    bool visible;
  };
  // Minimising hides items 0 to 3, including a minimise command with low bits set. Restore and
  // maximise show them again, and close leaves them shown. The share item stays hidden throughout.
  for (const Step& s : {Step{SC_MINIMIZE, false}, Step{SC_RESTORE, true}, Step{SC_MINIMIZE | 2, false},
                        Step{SC_MAXIMIZE, true}, Step{0xF060 /* SC_CLOSE */, true}}) {
    popup.WMsyscommand(s.command);
    for (int item = 0; item <= 3; ++item) EXPECT_EQ(view.itemVisible[item], s.visible) << s.command;
    EXPECT_FALSE(view.itemVisible[design::kPopupShareItem]);
  }

  // The three share menu entries open the share window on tabs 0, 2 and 1, in call order.
  popup.N1Click();
  popup.nm_renrenClick();
  popup.nm_tententClick();
  EXPECT_EQ(w.host.shareTabs, (std::vector<int>{0, 2, 1}));
}

TEST(PopupWindow, ClosingOneLeavesTheOthersAndRestoresTheNewestHandler) {
  World w;
  ClientApp& app = w.Start();
  app.Main().EwbCore1NewWindow3("http://www.lfedu.example/a");
  PopupWindow* first = app.CurrentPopup();
  app.Main().EwbCore1NewWindow3("http://www.lfedu.example/b");
  PopupWindow* second = app.CurrentPopup();

  w.host.popups[1]->Close();  // the newest popup goes: the first popup's handler is in force
  EXPECT_EQ(app.Hooks().Current(), first);
  // Once the newest popup closes, CurrentPopup is null even though an older popup remains.
  EXPECT_EQ(app.CurrentPopup(), nullptr);
  EXPECT_EQ(app.Popups(), std::vector<PopupWindow*>{first});
  (void)second;

  w.host.popups[0]->Close();  // none left: the main window's again
  EXPECT_EQ(app.Hooks().Current(), &app.Main());
  EXPECT_TRUE(app.Popups().empty());
}

// Walks all 256 virtual-key codes and requires key-down and key-up to agree for each one. Codes
// below 32 print as <n>. The expected string is the whole set, so adding or dropping any key fails
// here.
TEST(Keyboard, KeysKeptFromThePagesAccelerators) {
  std::string skipped;
  for (unsigned vk = 0; vk < 256; ++vk) {
    EXPECT_EQ(IsAcceleratorSkippedKey(kWmKeyDown, vk), IsAcceleratorSkippedKey(kWmKeyUp, vk));
    if (IsAcceleratorSkippedKey(kWmKeyDown, vk)) skipped += vk >= 32 ? std::string(1, char(vk)) : "<" + std::to_string(vk) + ">";
  }
  EXPECT_EQ(skipped, "<8>%&'(0123456789DEFGHIJKLMNOPQRSTUWYZ");
  // Other messages, and codes above 255, are never skipped.
  EXPECT_FALSE(IsAcceleratorSkippedKey(0x0102 /* WM_CHAR */, 'D'));
  EXPECT_FALSE(IsAcceleratorSkippedKey(kWmKeyDown, 0x100 + 'D'));
}

TEST(UpdateCheck, RunsOnceTwoSecondsAfterTheLoginWindowOpens) {
  struct Case {
    const char* what;
    bool newer;
    bool raise;
    MessageResult answer;
    bool ends;
  };
  const Case cases[] = {
      {"no newer version", false, false, MessageResult::Yes, false},
      {"newer, answer No", true, false, MessageResult::No, false},
      {"newer, answer Yes", true, false, MessageResult::Yes, true},
      {"engine raises", false, true, MessageResult::Yes, false},
  };
  for (const Case& c : cases) {
    World w;
    w.updateCheck.answer = c.newer;
    w.updateCheck.raise = c.raise;
    w.host.answers.push_back(c.answer);
    w.host.loginScripts.push_back([&](LoginWindow& login, FakeLoginView& view) {
      // The 2000 ms timer must already exist and run while the login is modal.
      testing::FakeTimer* timer = w.timers.WithInterval(2000);
      ASSERT_TRUE(timer && timer->enabled) << c.what;
      timer->Elapse();
      timer->Elapse();  // stopped: once per login window
      EXPECT_FALSE(timer->enabled);
      EXPECT_EQ(w.updateCheck.calls, 1) << c.what;
      if (c.newer) {
        ASSERT_EQ(w.host.messages.size(), 1u);
        const testing::Message& m = w.host.messages[0];
        EXPECT_EQ(m.owner, &view);
        EXPECT_EQ(m.text, "发现软件新的版本，是否退出当前运行程序升级？");
        EXPECT_EQ(m.caption, "系统提示");
        EXPECT_EQ(m.buttons, MessageButtons::YesNo);
        EXPECT_EQ(m.icon, MessageIcon::None);
      } else {
        EXPECT_TRUE(w.host.messages.empty()) << c.what;
      }
      // Cases that do not end the program sign in so that the start can finish.
      if (!c.ends) login.EwbCore1NavigateComplete2(kHome);
    });
    w.Start("");
    // Only a Yes to a newer version ends the program, after starting the updater beside the
    // program file with no arguments.
    EXPECT_EQ(w.host.terminates > 0, c.ends) << c.what;
    if (c.ends) {
      ASSERT_EQ(w.starter.starts.size(), 1u);
      const ProgramStart& s = w.starter.starts[0];
      EXPECT_EQ(s.file, "C:\\Program Files\\LFedu\\updater.exe");
      EXPECT_TRUE(s.arguments.empty() && s.parameters.empty() && s.directory.empty() && s.showNormal);
    } else {
      EXPECT_TRUE(w.starter.starts.empty()) << c.what;
    }
  }
}

TEST(UpdateCheck, EveryLoginWindowChecksAndTheSettingTurnsItOff) {
  World w;
  ClientApp& app = w.Start();
  // A login address in the main window opens a second login.
  app.Main().EwbCore1NavigateComplete2(kLogin);
  // The first timer is the hint timer; each of the two logins adds one update timer.
  EXPECT_EQ(w.timers.made.size(), 3u);  // hint timer, one per login window

  World off;
  off.settings.UpdateCheck = false;
  off.Start();
  // With the setting off, no 2000 ms timer is made at all.
  EXPECT_EQ(off.timers.WithInterval(2000), nullptr);

  // Natively the updater is started only when it is there; the client ends either way.
  World posix;
  posix.env.style = PathStyle::Posix;
  posix.env.program = "/opt/lfedu/LFeduApp";
  // App() builds the client without starting it. The updater is looked for beside
  // /opt/lfedu/LFeduApp; it is absent here, so nothing starts but Terminate is still called.
  posix.App().StartUpdaterAndEnd();
  EXPECT_TRUE(posix.starter.starts.empty());
  EXPECT_EQ(posix.host.terminates, 1);
  posix.files.files["/opt/lfedu/updater"] = "";
  posix.App().StartUpdaterAndEnd();
  ASSERT_EQ(posix.starter.starts.size(), 1u);
  EXPECT_EQ(posix.starter.starts[0].file, "/opt/lfedu/updater");
}

TEST(UpdateCheck, EngineSettings) {
  // The update engine is built from the URL with fixed timeout, logging, agent and signature
  // settings, and no post-update info.
  EngineUpdateCheck check("http://update.lfedu.example/lfeduclient/update.inf");
  const TUpdateEngine& e = check.UpdateEngine1;
  EXPECT_EQ(e.URL, "http://update.lfedu.example/lfeduclient/update.inf");
  EXPECT_EQ(e.TimeOut, 3000);
  EXPECT_TRUE(e.Logging);
  EXPECT_EQ(e.LogFileName(), "UPDATE.LOG");
  EXPECT_EQ(e.TempDirectory, ".");
  EXPECT_EQ(e.Agent, "UpdateEngine");
  EXPECT_EQ(e.Signature, TUpdateEngine::DefaultSignature());
  EXPECT_FALSE(e.SignatureCheck);
  EXPECT_FALSE(e.PostUpdateInfo.Enabled);
  EXPECT_EQ(e.UpdateType, httpUpdate);
}

// ---- Page bridge -------------------------------------------------------------------------

std::vector<BridgeValue> Texts(std::initializer_list<const char*> values) {
  std::vector<BridgeValue> out;
  // Each string becomes a text value, the form the bridge expects from page script.
  for (const char* v : values) out.push_back(BridgeValue::Text(v));
  return out;
}

// A started client with the whiteboard installed. The log is cleared so each test sees only the
// bridge's own effects.
struct BridgeWorld : World {
  BridgeWorld() {
    registry.machine["SOFTWARE\\Korvane\\VelaBoardPro"] = "C:\\VB";
    files.dirs.insert("C:\\VB");
    files.files["C:\\VB\\VelaBoardPro.exe"] = "";
    Start();
    log.clear();
  }
  // Map operator[] inserts an empty string when the value was never written, so "nothing written"
  // reads as empty.
  std::string MsgBody() { return registry.user["SOFTWARE\\lfmsg|msgbody"]; }
};

const std::string kPage = "http://www.lfedu.example/home/techer/course";

TEST(Bridge, GetLFApp) { EXPECT_EQ(ClientApp::GetLFApp(), "lfeduapp"); }

TEST(Bridge, RunningWhiteboardGetsTheRegistryValueThenTheMessage) {
  BridgeWorld w;
  // This handle is logged in decimal as 4660.
  w.whiteboard.window = 0x1234;
  // When a whiteboard window is found, the course text goes to the registry first and is then sent
  // to that window with a 10 s timeout. No program is started.
  const BridgeResult r = w.App().CreateLFT(kPage, Texts({"A", "B", "C", "D", "E", "F"}));
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(w.log, (testing::Log{"find LFTMainFrame", "reg msgbody=\"A&&B&&C&&D&&E&&F&&\"",
                                 "send 4660 3027 \"A&&B&&C&&D&&E&&F&&\""}));
  EXPECT_EQ(w.whiteboard.lastTimeout, 10000);
  EXPECT_TRUE(w.starter.starts.empty());

  // A whiteboard that does not answer in time: the page gets an error.
  w.whiteboard.result = WhiteboardChannel::SendResult::TimedOut;
  // A timeout becomes an error for the page.
  const BridgeResult late = w.App().CreateLFT(kPage, Texts({"1", "2", "3", "4", "5", "6"}));
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.error, "白板软件没有响应");
}

TEST(Bridge, NoWhiteboardWindowStartsTheProgramWithTheCourseAsOneArgument) {
  BridgeWorld w;
  w.registry.user["SOFTWARE\\lfmsg|msgbody"] = "earlier";
  // With no window found, the program starts with the joined course as one argument. Only the
  // command-line text is quoted, with backslashes before the field's quotes.
  const BridgeResult r = w.App().CreateLFT(kPage, Texts({"12", "语文 第一课", "say \"hi\"", "", "k", "u"}));
  EXPECT_TRUE(r.ok) << r.error;
  ASSERT_EQ(w.starter.starts.size(), 1u);
  const ProgramStart& s = w.starter.starts[0];
  EXPECT_EQ(s.file, "C:\\VB\\VelaBoardPro.exe");
  // The working folder is the executable's folder with a trailing backslash.
  EXPECT_EQ(s.directory, "C:\\VB\\");
  EXPECT_FALSE(s.showNormal);
  EXPECT_EQ(s.arguments, std::vector<std::string>{"12&&语文 第一课&&say \"hi\"&&&&k&&u&&"});
  EXPECT_EQ(s.parameters, "\"12&&语文 第一课&&say \\\"hi\\\"&&&&k&&u&&\"");
  // Starting the program leaves the registry value as it was.
  EXPECT_EQ(w.MsgBody(), "earlier");
}

TEST(Bridge, CallsThatHandNothingOver) {
  struct Case {
    const char* what;
    std::string page;
    std::vector<BridgeValue> args;
    bool installed;
    const char* error;    // nullptr: succeeds
    const char* message;  // a message box shown
  };
  std::vector<BridgeValue> numeric = Texts({"A", "B", "C", "D", "E", "F"});
  // The first argument is replaced by a non-text value.
  numeric[0] = BridgeValue::Other();
  // Arguments are checked for count, then type, then the page address. A missing whiteboard is
  // reported by a message box and the call succeeds without looking at the arguments.
  const Case cases[] = {
      {"five arguments", kPage, Texts({"A", "B", "C", "D", "E"}), true, "参数个数不正确", nullptr},
      {"seven arguments", kPage, Texts({"A", "B", "C", "D", "E", "F", "G"}), true, "参数个数不正确", nullptr},
      {"a number where text belongs", kPage, numeric, true, "参数类型不正确：需要文本", nullptr},
      {"a page from elsewhere", "http://evil.example/x", Texts({"A", "B", "C", "D", "E", "F"}), true,
       "只有云平台的页面可以打开课程", nullptr},
      {"a page on another port", "http://www.lfedu.example:8080/x", Texts({"A", "B", "C", "D", "E", "F"}), true,
       "只有云平台的页面可以打开课程", nullptr},
      {"no whiteboard program", kPage, Texts({"A", "B", "C", "D", "E", "F"}), false, nullptr,
       "发现没有安装岚峰白板软件，请先安装白板软件后再操作！"},
      {"no whiteboard program: arguments not looked at", kPage, numeric, false, nullptr,
       "发现没有安装岚峰白板软件，请先安装白板软件后再操作！"},
  };
  for (const Case& c : cases) {
    BridgeWorld w;
    w.whiteboard.window = 0x99;
    // Clearing the executable path makes the whiteboard count as not installed.
    if (!c.installed) w.App().State().WhiteboardExe.clear();
    const BridgeResult r = w.App().CreateLFT(c.page, c.args);
    EXPECT_EQ(r.ok, c.error == nullptr) << c.what;
    if (c.error) {
      EXPECT_EQ(r.error, c.error) << c.what;
    }
    // The only allowed log entry is the message box: there is no window search, registry write or
    // send.
    EXPECT_TRUE(w.log.empty() || (c.message && w.log.size() == 1)) << c.what << ::testing::PrintToString(w.log);
    EXPECT_TRUE(w.starter.starts.empty()) << c.what;
    EXPECT_EQ(w.MsgBody(), "") << c.what;
    if (c.message) {
      ASSERT_EQ(w.host.messages.size(), 1u) << c.what;
      EXPECT_EQ(w.host.messages[0].text, c.message);
      EXPECT_EQ(w.host.messages[0].caption, "岚峰教学云客户端");
      EXPECT_EQ(w.host.messages[0].buttons, MessageButtons::Ok);
    } else {
      EXPECT_TRUE(w.host.messages.empty()) << c.what;
    }
  }
}

TEST(Bridge, ShowHintShowsTheBalloonForThreeSeconds) {
  BridgeWorld w;
  std::vector<BridgeValue> args = Texts({"提示", "内容"});
  EXPECT_TRUE(w.App().ShowHint(args).ok);
  EXPECT_TRUE(w.mainView.balloon);
  EXPECT_EQ(w.mainView.hintTitle, "提示");
  EXPECT_EQ(w.mainView.hintContent, "内容");
  // The 3000 ms timer hides the balloon and stops itself on its first tick.
  testing::FakeTimer* timer = w.timers.WithInterval(3000);
  ASSERT_TRUE(timer && timer->enabled);
  timer->Elapse();
  EXPECT_FALSE(w.mainView.balloon);
  EXPECT_FALSE(timer->enabled);

  args[1] = BridgeValue::Other();
  // A non-text second argument gives empty content; a call with one argument fails.
  EXPECT_TRUE(w.App().ShowHint(args).ok);  // any two arguments
  EXPECT_EQ(w.mainView.hintContent, "");
  EXPECT_FALSE(w.App().ShowHint(Texts({"only one"})).ok);
}

TEST(Entry, SecondCopyMessage) {
  testing::Log log;
  testing::FakeHost host(log);
  ClientApp::ShowAlreadyRunning(host);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].owner, nullptr);
  EXPECT_EQ(host.messages[0].text, "已经有一个岚峰教学云客户端在运行了!");
  EXPECT_EQ(host.messages[0].caption, "岚峰教学云客户端");
  EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
  // The second-copy message has no owner window and uses the information icon.
  EXPECT_STREQ(kSingleInstanceMutex, "LFCloudApp");
}

}  // namespace
}  // namespace lf::client
