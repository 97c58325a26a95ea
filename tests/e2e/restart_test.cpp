// The restart helper at work under Windows: updatectl.exe runs a whole update whose
// components include the running application; the helper it carries replaces them after
// updatectl.exe has ended and starts the application again. Also the helper alone,
// stopped after each of its steps and run again.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "programs.h"
#include "signed_release.h"

namespace fs = std::filesystem;
using lf::test::LocalServer;
using lf::test::Process;
using lf::test::ProgramFile;
using lf::test::Read;
using lf::test::Write;
using lf::test::RunProgram;

namespace {


bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Sets an environment variable for the programs this test starts, and clears it after.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnvironment() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

// An installed application (testapp.exe version 1 and data.dll) and the files of its
// next release (version 2).
class RestartFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::temp_directory_path() / ("lf-restart-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n++));
    app_ = root_ / "app folder";  // a blank, so that the helper's command line quotes it
    fs::create_directories(app_);
    fs::copy_file(ProgramFile("testapp_v1"), app_ / "testapp.exe");
    Write(app_ / "data.dll", "data 1");
    log_ = root_ / "update.log";
  }
  void TearDown() override {
    std::error_code ignored;
    for (int attempt = 0; attempt < 50 && fs::exists(root_); ++attempt) {
      fs::remove_all(root_, ignored);
      if (fs::exists(root_)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // The new release on the local server, with the control file naming both as components.
  void Publish(LocalServer& server) {
    fs::copy_file(ProgramFile("testapp_v2"), server.RootDir() / "testapp.exe");
    Write(server.RootDir() / "data.dll", "data 2");
    Write(server.RootDir() / "update.inf",
          "[update]\r\nunconditional=1\r\n"
          "[application]\r\nappupdate=1\r\nappname=testapp.exe\r\nappparam=--lesson 3\r\nsilentrestart=1\r\n"
          "appcomps=testapp.exe;data.dll\r\n"
          "[files]\r\ncount=2\r\n"
          "[file1]\r\nurl=" + server.Url("/testapp.exe") + "\r\ntargetdir={APP}\r\n" +
          lf::test::Sha256LineOf(server.RootDir() / "testapp.exe") +
          "[file2]\r\nurl=" + server.Url("/data.dll") + "\r\ntargetdir={APP}\r\n" + lf::test::Sha256Line("data 2"));
    lf::test::SignWithTestKey(server.RootDir() / "update.inf");
  }

  int Update(LocalServer& server) {
    return RunProgram(ProgramFile("updatectl"),
                      {"update", server.Url("/update.inf"), "--app-dir", app_.string(), "--log", log_.string()}, {},
                      root_ / "updatectl.out");
  }

  std::vector<std::string> Starts() const {
    std::vector<std::string> lines;
    std::ifstream in(app_ / "started.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Started(std::size_t count) const { return Starts().size() >= count; }

  // "old" or "new" when the application folder is wholly one release (started.log and
  // the helper's .lfold leftovers aside).
  std::string State() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(app_)) {
      const std::string name = entry.path().filename().string();
      // An old program that still runs cannot be deleted; it stays aside until the next update.
      if (name != "started.log" && !name.ends_with(".lfold")) files[name] = Read(entry.path());
    }
    const std::string v1 = Read(ProgramFile("testapp_v1")), v2 = Read(ProgramFile("testapp_v2"));
    if (files == std::map<std::string, std::string>{{"testapp.exe", v1}, {"data.dll", "data 1"}}) return "old";
    if (files == std::map<std::string, std::string>{{"testapp.exe", v2}, {"data.dll", "data 2"}}) return "new";
    std::string listing = "mixed:";
    for (const auto& [name, bytes] : files)
      listing += " " + name + (bytes == v1 ? "(v1)" : bytes == v2 ? "(v2)" : "=" + bytes.substr(0, 16));
    return listing;
  }

  fs::path root_, app_, log_;
};

TEST_F(RestartFixture, AnUpdateReplacesTheRunningApplicationAndStartsItAgain) {
  LocalServer server(lf::test::ServerKind::Http);
  Publish(server);
  // The application runs while it is updated.
  Write(root_ / "unrelated.txt", "");
  Process running(app_ / "testapp.exe", {"--hold", (root_ / "unrelated.txt").string(), "8"}, app_);

  EXPECT_EQ(Update(server), 0) << Read(root_ / "updatectl.out");
  ASSERT_TRUE(WaitFor([&] { return Started(2); })) << Read(log_);
  EXPECT_EQ(Starts().back(), "version=2 folder=" + app_.string() + " args=--lesson|3");
  EXPECT_EQ(State(), "new");

  const std::string log = Read(log_);
  for (const std::string& expected : std::vector<std::string>{"[958] Spawn ", "restarter: Started with: ", "restarter: Process ",
                                     "restarter: Replaced " + (app_ / "testapp.exe").string(),
                                     "restarter: Update: new files in place", "restarter: Starting "})
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  running.Wait();
}

TEST_F(RestartFixture, AComponentHeldOpenRollsTheWholeUpdateBack) {
  LocalServer server(lf::test::ServerKind::Http);
  Publish(server);
  // Another program holds data.dll open, shared with nobody, longer than the helper retries.
  Process holder(app_ / "testapp.exe", {"--hold", (app_ / "data.dll").string(), "20"}, app_);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(app_ / "data.dll.held"); }));
  fs::remove(app_ / "data.dll.held");

  EXPECT_EQ(Update(server), 0) << Read(root_ / "updatectl.out");
  ASSERT_TRUE(WaitFor([&] { return Started(2); })) << Read(log_);
  EXPECT_EQ(Starts().back(), "version=1 folder=" + app_.string() + " args=--lesson|3");
  holder.Kill();
  EXPECT_EQ(State(), "old");
  const std::string log = Read(log_);
  EXPECT_NE(log.find("the file is in use, trying again"), std::string::npos) << log;
  EXPECT_NE(log.find("restarter: Update: old files in place"), std::string::npos) << log;
}

TEST_F(RestartFixture, AHelperStoppedAfterAnyStepLeavesAFolderTheNextRunMakesWhole) {
  // The new files wait in a download folder as the engine leaves them.
  const fs::path temp = root_ / "download";
  const std::vector<std::pair<std::string, std::string>> steps{
      {"journal", "old"}, {"copied 1", "old"}, {"copied 2", "old"}, {"swap", "old"},    {"aside 1", "old"},
      {"in 1", "old"},    {"aside 2", "old"},  {"in 2", "old"},     {"commit", "new"},  {"cleaned", "new"}};
  // A process that has ended: the helper does not wait for it.
  Process ended(ProgramFile("testapp_v1"), {}, root_);
  ASSERT_TRUE(ended.Wait());
  // The helper is given its command line as the engine builds it, not re-quoted.
  const auto helper = [&](const std::wstring& stopAt) {
    ScopedEnvironment stop(L"LF_RESTARTER_STOP_AT", stopAt);
    std::wstring line = L"restarter.exe " + std::to_wstring(ended.Id()) + L" L \"" + (app_ / "testapp.exe").wstring() +
                        L"\" -x \"" + temp.wstring() + L"\\\" testapp.exe;data.dll";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::wstring program = ProgramFile("restarter").wstring();
    // Wine now and then fails a start while the previous helper's program is still
    // going away; a person would simply try again.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &info) != FALSE;
      if (!started) {
        error = GetLastError();
        Sleep(500);
      }
    }
    if (!started) {
      ADD_FAILURE() << "cannot start the helper: error " << error;
      return -1;
    }
    WaitForSingleObject(info.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
  };

  for (const auto& [step, after] : steps) {
    SCOPED_TRACE(step);
    fs::remove_all(app_);
    fs::create_directories(app_);
    fs::copy_file(ProgramFile("testapp_v1"), app_ / "testapp.exe");
    Write(app_ / "data.dll", "data 1");
    fs::remove_all(temp);
    fs::create_directories(temp);
    fs::copy_file(ProgramFile("testapp_v2"), temp / "testapp.exe");
    Write(temp / "data.dll", "data 2");

    EXPECT_EQ(helper(std::wstring(step.begin(), step.end())), 99);  // stopped dead there
    if (step != "cleaned") {
      EXPECT_TRUE(fs::exists(app_ / "restarter.journal"));
    }
    EXPECT_FALSE(fs::exists(app_ / "started.log"));

    EXPECT_EQ(helper(L"recovered"), 99);  // the next run, stopped right after its recovery
    EXPECT_EQ(State(), after);
    EXPECT_FALSE(fs::exists(app_ / "restarter.journal"));

    EXPECT_EQ(helper(L""), 0);  // and a whole run completes the update
    EXPECT_EQ(State(), "new");
    ASSERT_TRUE(WaitFor([&] { return Started(1); }));
    EXPECT_EQ(Starts().back(), "version=2 folder=" + app_.string() + " args=-x");
  }
}

}  // namespace
#endif
