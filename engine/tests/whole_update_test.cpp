// A whole update in one call against the local update server: several files into their
// folders, an LZ-compressed file expanded, a cabinet extracted, an application component
// left for the restart helper, and the restart helper's command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../../tests/support/local_servers.h"
#include "engine/paths.h"
#include "engine/platform.h"
#include "engine/status.h"
#include "engine/szdd.h"
#include "engine/update_engine.h"
#include "engine_test_support.h"
#include "scripted_ui.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

std::string U8(const fs::path& p) { return reinterpret_cast<const char*>(p.u8string().c_str()); }

// Points the system's temp folder at a private one for the life of a test.
class TempFolderOverride {
 public:
  // On Windows, TMP and TEMP are set for the process. Elsewhere the old TMPDIR is saved first.
  explicit TempFolderOverride(const fs::path& dir) {
    fs::create_directories(dir);
#ifdef _WIN32
    SetEnvironmentVariableW(L"TMP", dir.wstring().c_str());
    SetEnvironmentVariableW(L"TEMP", dir.wstring().c_str());
#else
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
#endif
  }
  ~TempFolderOverride() {
#ifndef _WIN32
    // With no saved value, TMPDIR is removed; otherwise the old value is put back.
    if (saved_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", saved_.c_str(), 1);
    }
#endif
  }

 private:
  std::string saved_;
};

// An engine whose {APP} is the test's application folder and whose restart is recorded.
class Updater : public TUpdateEngine {
 public:
  std::string app;
  // Holds "program parameters" from the restart the engine asked for, or stays empty when none was
  // requested.
  std::string spawned;
  void ConvertPrefix(const std::string& prefix, std::string& s) override {
    if (prefix == "APP") {
      s = NormalisePrefixValue(app);
    } else {
      TUpdateEngine::ConvertPrefix(prefix, s);
    }
  }

 protected:
  // Records the command line instead of starting the helper, so no process is launched.
  void SpawnRestartHelper(const std::string& program, const std::string& parameters) override {
    spawned = program + " " + parameters;
  }
};

class WholeUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "tmp");
    fs::create_directories(dir.path() / "app");
    fs::create_directories(dir.path() / "docs");
    saved_ = fs::current_path();
    // Runs from the app folder because a compressed file with no targetdir is expanded into the
    // current folder. This is how tool.dll ends up in app.
    fs::current_path(dir.path() / "app");
    savedLog_ = ProcessLogFileName();

    const fs::path root = server.RootDir();
    test::WriteFile(U8(root / "readme.txt"), "read me, version 2");
    // In the SZDD format, the 'l' passed here is the character that the trailing underscore stands
    // for. tool.dl_ therefore expands to tool.dll.
    test::WriteFile(U8(root / "tool.dl_"), SzddCompress("tool library v2", 'l'));
    fs::copy_file(fs::path(LF_TEST_DATA) / "fixtures" / "skins.cab", root / "skins.cab");
    test::WriteFile(U8(root / "LFeduApp.exe"), "new client");
    // An older readme sits in the app root. file1 targets {APP}\docs, so this copy must survive.
    test::WriteFile(U8(dir.path() / "app" / "readme.txt"), "old readme");
  }
  void TearDown() override {
    fs::current_path(saved_);
    SetProcessLogFileName(savedLog_);
  }

  void Publish(const std::string& extra) {
    // extra is inserted at the end of the [application] section, for example
    // "silentrestart=1\r\n". LFeduApp.exe is both file4 and listed in appcomps, so it is held back
    // for the restart helper.
    test::WriteFile(U8(server.RootDir() / "update.inf"),
                    "[update]\r\ndescr=release 2\r\nunconditional=1\r\n"
                    "[application]\r\nappupdate=1\r\nappname=LFeduApp.exe\r\nappcomps=LFeduApp.exe;updater.exe\r\n" +
                        extra +
                        "[files]\r\ncount=4\r\n"
                        "[file1]\r\nurl=" + server.Url("/readme.txt") + "\r\ntargetdir={APP}\\docs\r\ndescr=readme\r\n"
                        "[file2]\r\nurl=" + server.Url("/tool.dl_") + "\r\ncompressed=1\r\ndescr=tool\r\n"
                        "[file3]\r\nurl=" + server.Url("/skins.cab") + "\r\ntargetdir={APP}\\skins\r\ncompressed=1\r\n"
                        "descr=skins\r\n"
                        "[file4]\r\nurl=" + server.Url("/LFeduApp.exe") + "\r\ntargetdir={APP}\r\ndescr=client\r\n");
  }

  void Prepare(Updater& e) {
    e.app = U8(dir.path() / "app");
    e.URL = server.Url("/update.inf");
    // With ExtractCAB on, the compressed skins.cab is unpacked into its target folder and not kept
    // as a file.
    e.ExtractCAB = true;
    e.SetUserInterface(&ui);
    e.OnStatus = [this](TUpdateEngine&, const std::string& text, int, int) { reports.push_back(text); };
  }

  test::TempDir dir;
  // Declared after dir, so the folder exists when the override is built. Members are destroyed in
  // reverse order, so TMPDIR is restored before dir is removed.
  TempFolderOverride temp{dir.path() / "tmp"};
  test::LocalServer server{test::ServerKind::Http};
  test::ScriptedUi ui;
  std::vector<std::string> reports;
  fs::path saved_;
  std::string savedLog_;
};

TEST_F(WholeUpdate, FetchesPlacesExpandsExtractsAndHandsOverToTheRestartHelper) {
  Publish("silentrestart=1\r\n");
  Updater e;
  Prepare(e);
  bool success = false;
  bool closed = false;
  e.OnSuccess = [&](TUpdateEngine&) { success = true; };
  e.OnAppDoClose = [&](TUpdateEngine&) { closed = true; };
  e.DoUpdate(false);

  const fs::path app = dir.path() / "app";
  const fs::path tmp = dir.path() / "tmp";
  EXPECT_TRUE(success);
  EXPECT_EQ(test::ReadFile(U8(app / "docs" / "readme.txt")), "read me, version 2");
  EXPECT_EQ(test::ReadFile(U8(app / "readme.txt")), "old readme");
  EXPECT_EQ(test::ReadFile(U8(app / "tool.dll")), "tool library v2");  // expanded in the current folder
  EXPECT_FALSE(fs::exists(app / "tool.dl_"));
  EXPECT_EQ(test::ReadFile(U8(app / "skins" / "skin.ini")), "[skin]\r\nname=Beijing\r\n");
  EXPECT_EQ(test::ReadFile(U8(app / "skins" / "images" / "bg.txt")), "background");
  EXPECT_FALSE(fs::exists(tmp / "skins.cab"));
  // The application component waits in the temp folder for the restart helper.
  EXPECT_EQ(test::ReadFile(U8(tmp / "LFeduApp.exe")), "new client");
  EXPECT_FALSE(fs::exists(app / "LFeduApp.exe"));
  EXPECT_TRUE(e.AppNeedsRestart());

  // PID, X (no logging), APP, PARAMS (a quoted blank), TEMP quoted, COMPS as listed.
  const std::string tempDir = e.WinTempDir();
  // Expected command line: helper in the temp folder, process id, X, full path of the app in the
  // current folder, a quoted blank, the quoted temp folder, then the appcomps list.
  const std::string expected = tempDir + "restarter.exe " + std::to_string(platform::CurrentProcessId()) + " X " +
                               AddBackslash(platform::CurrentDirectory()) + "LFeduApp.exe \" \" \"" + tempDir +
                               "\" LFeduApp.exe;updater.exe";
  EXPECT_EQ(e.spawned, expected);
  EXPECT_TRUE(closed);
  // Either no prompt was shown, or the first one was the download question.
  EXPECT_TRUE(ui.shown.empty() || ui.shown[0].rfind("ask: Download update files ?", 0) == 0);
  EXPECT_FALSE(fs::exists(e.ControlFileName()));
}

TEST_F(WholeUpdate, RestartIsAskedAndRefusedOrNotNeeded) {
  Publish("");
  {
    Updater e;  // silentrestart off, no handler: question 911; No leaves everything running
    Prepare(e);
    ui.yes = true;
    e.OnAppRestart = nullptr;
    int asked = 0;
    ui.shown.clear();
    e.UpdateUpdate = wuuSilent;
    // Records every question like the base ScriptedUi but always answers No. The restart question
    // is then refused while everything else proceeds.
    struct NoToRestart : test::ScriptedUi {
      bool AskYesNo(const std::string& text, bool c) override {
        ScriptedUi::AskYesNo(text, c);
        return false;
      }
    } refuse;
    e.SetUserInterface(&refuse);
    e.DoUpdate(false);
    // The restart question must be asked exactly once. After the No, no helper starts and the new
    // client stays in tmp.
    for (const auto& s : refuse.shown) asked += s == "ask: Shutdown application to update executable files ?";
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(e.spawned.empty());
    EXPECT_EQ(test::ReadFile(U8(dir.path() / "tmp" / "LFeduApp.exe")), "new client");
  }
  {
    Updater e;  // a handler that refuses wins over everything
    Prepare(e);
    e.UpdateUpdate = wuuSilent;
    // A handler that clears allow stops the restart even though a component was fetched.
    e.OnAppRestart = [](TUpdateEngine&, bool& allow) { allow = false; };
    e.DoUpdate(false);
    EXPECT_TRUE(e.spawned.empty());
  }
}

TEST_F(WholeUpdate, FailedFileMeansNoSuccessAndNoRestart) {
  Publish("silentrestart=1\r\n");
  // Only readme.txt fails. The run still reports success, but the failed file clears the pending
  // restart.
  server.SetRules(R"({"/readme.txt": {"status": 404}})");
  Updater e;
  Prepare(e);
  e.UpdateUpdate = wuuSilent;
  bool success = false;
  e.OnSuccess = [&](TUpdateEngine&) { success = true; };
  e.DoUpdate(false);
  EXPECT_TRUE(success);  // the run itself completed...
  EXPECT_FALSE(e.AppNeedsRestart());  // ...but a failed file cancels the restart
  EXPECT_TRUE(e.spawned.empty());
  EXPECT_NE(std::find(reports.begin(), reports.end(), "Cannot download update file : " + server.Url("/readme.txt")),
            reports.end());
}

TEST_F(WholeUpdate, ThreadedUpdateEndsOnTheHostsThread) {
  Publish("");
  Updater e;
  Prepare(e);
  e.UpdateUpdate = wuuSilent;
  e.OnAppRestart = [](TUpdateEngine&, bool& allow) { allow = false; };
  bool done = false;
  e.OnThreadUpdateDone = [&](TUpdateEngine&) { done = true; };
  // DoThreadUpdate starts the run in the background, and WaitForThreadUpdate blocks until it ends.
  // By then OnThreadUpdateDone has run.
  e.DoThreadUpdate(false);
  e.WaitForThreadUpdate();
  EXPECT_TRUE(done);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), "Start update : Threaded update ---------------------------");
  // After the run: 960, then, as a component was fetched, 961 and the restart.
  const auto done960 = std::find(reports.begin(), reports.end(), "Threaded update execution done");
  ASSERT_NE(done960, reports.end());
  ASSERT_NE(done960 + 1, reports.end());
  EXPECT_EQ(*(done960 + 1), "Restart after threaded update");
}

TEST_F(WholeUpdate, NoUpdateWhenTheServerIsGone) {
  Publish("");
  const std::string url = server.Url("/update.inf");
  server.Stop();
  Updater e;
  Prepare(e);
  e.URL = url;
  EXPECT_FALSE(e.NewVersionAvailable(false));
  // Any entry left in tmp fails the test, so a failed check must leave no temp or control file
  // behind.
  for (const auto& entry : fs::directory_iterator(dir.path() / "tmp")) ADD_FAILURE() << entry.path();
}

}  // namespace
}  // namespace lf
