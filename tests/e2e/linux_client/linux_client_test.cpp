// The Linux client end to end: the real LFeduApp on a virtual X screen against the demo
// platform (tests/servers/demo_platform.py), whose pages report to the server what they
// saw and take their clicks from the commands this test writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/bridge.h"
#include "client/texts.h"
#include "local_servers.h"
#include "programs.h"
#include "signed_release.h"
#include "x11_session.h"

namespace lf::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace texts = client::texts;

// The login window's caption is the login page's title.
const std::string kLoginCaption = "岚峰教学云平台 - 登录";
const std::string kHomeTitle = "教师首页";

// The first `count` characters of UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A JSON list of texts (the tests' texts need no escaping beyond quotes).
std::string JsonTexts(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const auto& item : items) out += (out.size() > 1 ? "," : "") + Quoted(item);
  return out + "]";
}

class LinuxClient : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("lfclient-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    for (const char* dir : {"config/lfeduConfig", "runtime", "bin"}) fs::create_directories(home_ / dir);
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The settings file as users hold it: GBK, CRLF, the platform's address.
    std::ofstream(home_ / "config/lfeduConfig/sysparams.ini", std::ios::binary)
        << "[SYSTEM]\r\nwebroot=127.0.0.1:" << server_.Port() << "\r\n";
    ::setenv("DISPLAY", screen_.Name().c_str(), 1);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("PATH", ((home_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // GTK and WebKit keep caches for the life of the process on purpose.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  }

  void TearDown() override {
    if (HasFailure()) {
      // What the pages asked for and reported, and what the client printed.
      for (const auto& request : server_.Requests()) {
        std::fprintf(stderr, "  %s %s %s\n", request.method.c_str(), (request.path + request.query).c_str(),
                     request.body.substr(0, 200).c_str());
      }
      for (std::size_t i = 0; i < clients_.size(); ++i) std::fprintf(stderr, "client %zu: %s\n", i, ClientLog(i).c_str());
    }
    for (auto& client : clients_) {
      if (!client->Wait(0ms)) client->Kill();
    }
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // A fake whiteboard program on the PATH that records its arguments, one per line
  // after their count.
  fs::path InstallWhiteboard() {
    const fs::path program = home_ / "bin/VelaBoardPro";
    const fs::path record = home_ / "whiteboard.txt";
    std::ofstream(program) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '"
                           << record.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    return record;
  }

  // The client, by default the build's own; `program` for a copy in a folder of its own.
  Process& StartClient(const fs::path& program = ProgramFile("LFeduApp")) {
    clients_.push_back(std::make_unique<Process>(program, std::vector<std::string>{}, home_,
                                                 home_ / ("client" + std::to_string(clients_.size()) + ".log")));
    return *clients_.back();
  }

  std::string ClientLog(std::size_t index = 0) const {
    return detail::ReadWholeFile(home_ / ("client" + std::to_string(index) + ".log"));
  }

  void Command(const std::string& page, const std::string& fields) {
    commands_.push_back("{\"seq\":" + std::to_string(commands_.size() + 1) + ",\"page\":" + Quoted(page) + "," +
                        fields + "}");
    std::string list = "[";
    for (const auto& c : commands_) list += (list.size() > 1 ? "," : "") + c;
    server_.SetRules(list + "]");
  }
  void Click(const std::string& page, const std::string& id) {
    Command(page, "\"do\":\"click\",\"target\":" + Quoted(id));
  }

  // The reports of a page so far (their JSON bodies), in arrival order.
  std::vector<std::string> Reports(const std::string& page) const {
    std::vector<std::string> out;
    for (const auto& request : server_.Requests()) {
      if (request.path == "/report" && request.body.find("\"page\":" + Quoted(page)) != std::string::npos) {
        out.push_back(request.body);
      }
    }
    return out;
  }

  // The first report of the page holding every one of `parts`.
  std::optional<std::string> WaitForReport(const std::string& page, const std::vector<std::string>& parts,
                                           std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      for (const auto& body : Reports(page)) {
        bool all = true;
        for (const auto& part : parts) all = all && body.find(part) != std::string::npos;
        if (all) return body;
      }
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }

  // A window of this outer size, header bar included: with no window manager on the
  // screen GTK draws a frame of its own around the window, the same on every side.
  static void ExpectOuterSize(const TopWindow& window, int width, int height) {
    const int frameX = window.width - width;
    const int frameY = window.height - height;
    EXPECT_EQ(frameX, frameY) << window.width << "x" << window.height << " for " << width << "x" << height;
    EXPECT_GE(frameX, 0);
    EXPECT_LE(frameX, 12);
  }

  static VirtualScreen::Predicate Titled(const std::string& title, bool mapped = true) {
    return [=](const TopWindow& w) { return w.title == title && w.mapped == mapped; };
  }

  std::optional<TopWindow> WaitForWindow(const VirtualScreen::Predicate& match, std::chrono::milliseconds limit = 30s) {
    return screen_.WaitForWindow(match, limit);
  }

  // A picture of the screen once the windows have drawn.
  void Screenshot(const std::string& name) {
    std::this_thread::sleep_for(1s);
    const char* dir = std::getenv("LF_SCREENSHOTS");
    screen_.Screenshot(fs::path(dir && *dir ? dir : std::string(LF_TEST_DATA) + "/../build/screenshots") /
                       ("linux-client-" + name + ".png"));
  }

  // Starts the client and signs in through the login page's frame: the main window then
  // shows the home page.
  Process& StartSignedIn() {
    Process& client = StartClient();
    const auto login = WaitForWindow(Titled(kLoginCaption));
    EXPECT_TRUE(login) << ClientLog();
    EXPECT_TRUE(WaitForReport("login-frame", {"\"event\":\"load\""})) << ClientLog();
    Command("login-frame", "\"do\":\"submit\"");
    EXPECT_TRUE(WaitForReport("home", {"\"event\":\"load\""})) << ClientLog();
    EXPECT_TRUE(WaitForWindow(Titled(kHomeTitle))) << ClientLog();
    return client;
  }

  LocalServer server_{ServerKind::DemoPlatform};
  VirtualScreen screen_;
  fs::path home_;
  std::vector<std::unique_ptr<Process>> clients_;
  std::vector<std::string> commands_;
};

TEST_F(LinuxClient, SignInThroughAFrameOpensTheHomePageThatSeesTheClient) {
  Process& client = StartClient();
  const auto login = WaitForWindow(Titled(kLoginCaption));
  ASSERT_TRUE(login) << ClientLog();
  ASSERT_TRUE(WaitForReport("login-frame", {"\"event\":\"load\""})) << ClientLog();
  EXPECT_GE(login->width, 800);
  EXPECT_GE(login->height, 460);
  Screenshot("1-login");

  Command("login-frame", "\"do\":\"submit\"");
  ASSERT_TRUE(WaitForReport("signed-in-frame", {"\"event\":\"load\""}));
  // The login window goes and the maximised main window shows the home page.
  EXPECT_TRUE(screen_.WaitUntilGone(Titled(kLoginCaption), 20s));
  const auto main = WaitForWindow(Titled(kHomeTitle));
  ASSERT_TRUE(main) << ClientLog();
  EXPECT_EQ(main->width, VirtualScreen::kWidth);
  EXPECT_EQ(main->height, VirtualScreen::kHeight);
  const auto home = WaitForReport("home", {"\"event\":\"load\""});
  ASSERT_TRUE(home);
  EXPECT_NE(home->find("\"getLFApp\":\"lfeduapp\""), std::string::npos) << *home;
  EXPECT_NE(home->find("\"external\":\"object\""), std::string::npos) << *home;
  Screenshot("2-home");

  // A second copy in the same session shows the message and ends.
  Process& second = StartClient();
  const auto message = WaitForWindow(Titled(std::string(texts::kAppTitle)));
  ASSERT_TRUE(message) << ClientLog(1);
  Screenshot("3-already-running");
  EXPECT_TRUE(screen_.CloseWindow(message->id));
  EXPECT_EQ(second.Wait(20s), 0) << ClientLog(1);
  EXPECT_FALSE(client.Wait(0ms)) << "the first copy must go on running";
}

// The pointer and the keyboard as a user works them (xdotool through the XTEST
// extension); with no window manager the keyboard goes to the window under the pointer.
void Xdotool(const std::string& args) {
  ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << "xdotool " << args;
}

TEST_F(LinuxClient, TheSettingsButtonSavesTheAddressAndLoadsTheLoginPageFromIt) {
  Process& client = StartClient();
  const auto login = WaitForWindow(Titled(kLoginCaption));
  ASSERT_TRUE(login) << ClientLog();
  ASSERT_TRUE(WaitForReport("login", {"\"event\":\"load\""}));
  // The settings button sits at the header bar's right end, before the close box.
  Xdotool("mousemove " + std::to_string(login->x + login->width - 76) + " " + std::to_string(login->y + 25) +
          " click 1");
  const auto dialog = WaitForWindow(Titled(std::string(texts::kSettingsCaption)), 10s);
  ASSERT_TRUE(dialog) << ClientLog();
  Screenshot("8-settings");

  const std::string other = "localhost:" + std::to_string(server_.Port());
  Xdotool("mousemove " + std::to_string(dialog->x + dialog->width / 2) + " " + std::to_string(dialog->y + 40));
  Xdotool("key ctrl+a");
  Xdotool("type --delay 20 " + other);
  Xdotool("key Return");
  EXPECT_TRUE(screen_.WaitUntilGone(Titled(std::string(texts::kSettingsCaption)), 10s));
  EXPECT_TRUE(WaitForReport("login", {"\"href\":\"http://" + other + "/site/login\""}))
      << "the login page again, from the address saved";
  EXPECT_EQ(detail::ReadWholeFile(home_ / "config/lfeduConfig/sysparams.ini"), "[SYSTEM]\r\nwebroot=" + other + "\r\n");
  EXPECT_FALSE(client.Wait(0ms));
}

TEST_F(LinuxClient, TheUpdateCheckTurnedOnAsksAndStartsTheUpdaterBesideTheClient) {
  // An installed client: the program (the build's, linked or copied), its site file turning
  // the update check on, and a stand-in updater that records its start.
  const fs::path app = home_ / "app";
  fs::create_directories(app);
  std::error_code linked;
  fs::create_hard_link(ProgramFile("LFeduApp"), app / "LFeduApp", linked);
  if (linked) fs::copy_file(ProgramFile("LFeduApp"), app / "LFeduApp");  // another file system
  const fs::path started = home_ / "updater-started.txt";
  std::ofstream(app / "updater") << "#!/bin/sh\necho started > '" << started.string() << "'\n";
  fs::permissions(app / "updater", fs::perms::owner_all);
  LocalServer updates(ServerKind::Http);
  std::ofstream(updates.RootDir() / "update.inf", std::ios::binary)
      << "[update]\r\ndescr=1.1\r\nnewsize=1\r\nlocalversion={APP}\\LFeduApp\r\n";
  SignWithTestKey(updates.RootDir() / "update.inf");
  std::ofstream(app / "lfedu-site.ini", std::ios::binary)
      << "[Client]\r\nUpdateCheck=1\r\n[Update]\r\nURL=" << updates.Url("/update.inf") << "\r\n";

  Process& client = StartClient(app / "LFeduApp");
  const auto question = WaitForWindow(Titled(std::string(texts::kUpdateQuestionCaption)));
  ASSERT_TRUE(question) << ClientLog();
  Screenshot("9-update-question");
  Xdotool("mousemove " + std::to_string(question->x + question->width / 2) + " " +
          std::to_string(question->y + question->height / 2));
  Xdotool("key alt+y");  // 是(Y)
  EXPECT_EQ(client.Wait(20s), 0) << ClientLog();
  std::string record;
  for (int i = 0; i < 50 && record.empty(); ++i, std::this_thread::sleep_for(100ms)) {
    record = detail::ReadWholeFile(started);
  }
  EXPECT_EQ(record, "started\n");
}

TEST_F(LinuxClient, PopupsTakeTheLinksSizeAndKeepNewWindowsInside) {
  StartSignedIn();
  Click("home", "popup800");
  const auto first = WaitForReport("popup-first", {"\"event\":\"load\""});
  ASSERT_TRUE(first) << ClientLog();
  const auto popup = WaitForWindow(Titled("课程窗口一"));
  ASSERT_TRUE(popup);
  ExpectOuterSize(*popup, 800, 600);
  Screenshot("4-popup");

  // A new window asked for from inside the popup: the same window, 10 wider and 30
  // higher than the link declares, showing the new page under the title's first 50
  // characters.
  Click("popup-first", "inner");
  const auto second = WaitForReport("popup-second", {"\"event\":\"load\""});
  ASSERT_TRUE(second) << ClientLog();
  const auto resized = WaitForWindow([&](const TopWindow& w) { return w.id == popup->id && w.title != "课程窗口一"; });
  ASSERT_TRUE(resized);
  ExpectOuterSize(*resized, 810, 630);
  const std::string title = second->substr(second->find("\"title\":\"") + 9);
  EXPECT_EQ(resized->title, FirstCharacters(title.substr(0, title.find('"')), 50));
  Screenshot("5-popup-inner");

  // A link without sizes opens a popup of the design size.
  Click("home", "popupplain");
  ASSERT_TRUE(WaitForReport("popup-plain", {"\"event\":\"load\""}));
  const auto plain = WaitForWindow(Titled("普通窗口"));
  ASSERT_TRUE(plain);
  ExpectOuterSize(*plain, 962, 710);

  // Closing one popup destroys it and leaves the other popup and the main window alone.
  EXPECT_TRUE(screen_.CloseWindow(plain->id));
  EXPECT_TRUE(screen_.WaitUntilGone(plain->id, 10s));
  std::this_thread::sleep_for(500ms);
  const auto windows = screen_.TopWindows();
  const auto mapped = [&](const VirtualScreen::Predicate& match) {
    return std::any_of(windows.begin(), windows.end(), match);
  };
  EXPECT_TRUE(mapped([&](const TopWindow& w) { return w.id == popup->id && w.mapped; })) << ClientLog();
  EXPECT_TRUE(mapped(Titled(kHomeTitle))) << ClientLog();
}

TEST_F(LinuxClient, CreateLFTStartsTheWhiteboardOnlyForThePlatformsPages) {
  const fs::path record = InstallWhiteboard();
  StartSignedIn();
  const std::vector<std::string> fields = {"1024", "语文 第一课", "张老师", "/srv/课件/a b.lft", "2026-12-16", "x"};
  Command("course", "\"do\":\"createlft\",\"args\":" + JsonTexts(fields));
  ASSERT_TRUE(WaitForReport("course", {"\"event\":\"createlft-settled\"", "\"outcome\":\"resolved\""}))
      << ClientLog();
  std::string recorded;
  for (int i = 0; i < 50 && recorded.empty(); ++i, std::this_thread::sleep_for(100ms)) {
    recorded = detail::ReadWholeFile(record);
  }
  EXPECT_EQ(recorded, "1\n1024&&语文 第一课&&张老师&&/srv/课件/a b.lft&&2026-12-16&&x&&\n");

  // The same page from another origin, inside the platform's own home page: refused in
  // the page, nothing started.
  Command("course-foreign", "\"do\":\"createlft\",\"args\":" + JsonTexts(fields));
  const auto refused = WaitForReport("course-foreign", {"\"event\":\"createlft-settled\""});
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("\"outcome\":\"rejected\""), std::string::npos) << *refused;
  EXPECT_NE(refused->find(std::string(texts::kBridgeForeignPage)), std::string::npos) << *refused;

  // Calls the dispatch refuses throw in the calling script.
  Command("course", "\"do\":\"createlft\",\"args\":[\"a\",\"b\",\"c\",\"d\",\"e\"]");
  const auto few = WaitForReport("course", {"\"event\":\"createlft\"", "\"threw\":true"});
  ASSERT_TRUE(few);
  EXPECT_NE(few->find(std::string(texts::kBridgeArgumentCount)), std::string::npos) << *few;
  Command("course", "\"do\":\"createlft\",\"args\":[\"a\",\"b\",3,\"d\",\"e\",\"f\"]");
  const auto number = WaitForReport("course", {"\"event\":\"createlft\"", std::string(texts::kBridgeNotText)});
  ASSERT_TRUE(number);
  EXPECT_NE(number->find("\"threw\":true"), std::string::npos) << *number;

  std::this_thread::sleep_for(1s);
  EXPECT_EQ(detail::ReadWholeFile(record), recorded) << "only the platform's own call started the whiteboard";
}

// A page outside the platform reaches neither the client's message handler nor a way to
// claim another address: the address comes from a script world the page cannot enter.
TEST_F(LinuxClient, AForeignPageCannotPostToTheClientOrClaimThePlatformsAddress) {
  const fs::path record = InstallWhiteboard();
  StartSignedIn();
  const std::string platform = "http://127.0.0.1:" + std::to_string(server_.Port()) + "/course";
  Command("course-foreign",
          "\"do\":\"script\",\"code\":\""
          "var w = window.webkit, h = w && w.messageHandlers && w.messageHandlers.lfeduapp;"
          "report({event: 'probe', webkit: typeof w, handler: typeof h});"
          "var forged = {id: 1, method: 'CreateLFT', args: ['a','b','c','d','e','f'], address: '" + platform + "'};"
          "document.dispatchEvent(new CustomEvent('lfeduapp-call', {detail: JSON.stringify(forged)}));"
          "try { Object.defineProperty(window, 'location', {value: {href: '" + platform + "'}}); } catch (e) {}"
          "window.external.CreateLFT('a','b','c','d','e','f').then("
          "  function () { report({event: 'forged', outcome: 'resolved'}); },"
          "  function (e) { report({event: 'forged', outcome: 'rejected', reason: e.message}); });\"");
  const auto probe = WaitForReport("course-foreign", {"\"event\":\"probe\""});
  ASSERT_TRUE(probe) << ClientLog();
  EXPECT_NE(probe->find("\"handler\":\"undefined\""), std::string::npos) << *probe;
  const auto forged = WaitForReport("course-foreign", {"\"event\":\"forged\""});
  ASSERT_TRUE(forged);
  EXPECT_NE(forged->find("\"outcome\":\"rejected\""), std::string::npos) << *forged;
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(fs::exists(record)) << "nothing started";
}

TEST_F(LinuxClient, WithoutAWhiteboardCreateLFTShowsTheMessage) {
  StartSignedIn();
  Command("course", "\"do\":\"createlft\",\"args\":[\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"]");
  const auto message = WaitForWindow(Titled(std::string(texts::kAppTitle)));
  ASSERT_TRUE(message) << ClientLog();
  Screenshot("6-no-whiteboard");
  EXPECT_TRUE(screen_.CloseWindow(message->id));
  EXPECT_TRUE(WaitForReport("course", {"\"event\":\"createlft-settled\"", "\"outcome\":\"resolved\""}));
}

TEST_F(LinuxClient, SignOutHidesTheWindowsAndClosingTheNewLoginEndsTheProgram) {
  Process& client = StartSignedIn();
  Click("home", "popup800");
  const auto popup = WaitForWindow(Titled("课程窗口一"));
  ASSERT_TRUE(popup) << ClientLog();

  Click("home", "signout");
  const auto login = WaitForWindow(Titled(kLoginCaption));
  ASSERT_TRUE(login) << ClientLog();
  EXPECT_TRUE(screen_.WaitUntilGone(Titled(kHomeTitle), 10s)) << "the main window is hidden";
  EXPECT_TRUE(screen_.WaitUntilGone([&](const TopWindow& w) { return w.id == popup->id && w.mapped; }, 10s))
      << "the popup is hidden";
  for (int i = 0; i < 200 && Reports("login-frame").size() < 2; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Reports("login-frame").size(), 2u) << "the new login window shows the login page";
  Screenshot("7-signed-out");

  EXPECT_TRUE(screen_.CloseWindow(login->id));
  EXPECT_EQ(client.Wait(20s), 0) << ClientLog();
}

}  // namespace
}  // namespace lf::test
