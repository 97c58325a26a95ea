// Fetching through the engine against real local servers: HTTP, FTP and file shares, the
// failure modes of a server, cancel, and the control file. The same tests run natively
// (libcurl) and under Wine (the system's Internet library).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "../../tests/support/local_servers.h"
#include "engine/platform.h"
#include "engine/update_engine.h"
#include "engine_test_support.h"
#include "scripted_ui.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// Gives the path's UTF-8 bytes as a plain std::string, so non-ASCII names reach the engine's
// string interface unchanged. The cast compiles whether u8string yields char8_t or char.
std::string U8(const fs::path& p) { return reinterpret_cast<const char*>(p.u8string().c_str()); }

// An engine with its temp folder in a private place and every report recorded.
class Fetcher : public TUpdateEngine {
 public:
  // Points the engine's temp folder at <temp>/tmp instead of the system one, so each test can look
  // there with TempLeftovers. The folder is created here so it exists before the engine or
  // TempLeftovers uses it.
  explicit Fetcher(const test::TempDir& temp) {
    UseWinTempDir = false;
    TempDirectory = U8(temp.path() / "tmp");
    fs::create_directories(temp.path() / "tmp");
    // ui is a member and lives as long as the engine, so the pointer stays valid. Scripted answers
    // come from it, and every message box or prompt the engine shows is recorded in it.
    SetUserInterface(&ui);
    OnStatus = [this](TUpdateEngine&, const std::string& text, int status, int err) {
      reports.push_back(text + "|" + std::to_string(status) + "|" + std::to_string(err));
    };
  }
  using TUpdateEngine::CopyLocalFile;

  // rfind(prefix, 0) == 0 is a starts-with test. "Download : " matches any download report, while
  // a full "text|status|err" pins both codes.
  bool Reported(const std::string& prefix) const {
    return std::any_of(reports.begin(), reports.end(), [&](const auto& r) { return r.rfind(prefix, 0) == 0; });
  }
  // Uses the same starts-with test as Reported but counts the matches. It checks that a report was
  // made an exact number of times, such as one directory change per FTP session.
  int Count(const std::string& prefix) const {
    return static_cast<int>(
        std::count_if(reports.begin(), reports.end(), [&](const auto& r) { return r.rfind(prefix, 0) == 0; }));
  }

  test::ScriptedUi ui;
  std::vector<std::string> reports;
};

// Names in a folder that look like the engine's temporary files.
std::vector<std::string> TempLeftovers(const fs::path& dir) {
  std::vector<std::string> names;
  // Only the file name is tested, for a leading "UPD". directory_iterator throws if the folder is
  // missing, so callers pass the tmp folder made by the Fetcher constructor.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("UPD", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  // Byte i is (i*7 + i/4096) & 0xFF. At i=1 that gives 7. At i=4096 it gives 28673 & 0xFF = 1
  // instead of the 0 that a plain i*7 would give. Each 4 KiB block is therefore shifted by one, so
  // a block written at the wrong offset shows up as a mismatch.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
  return s;
}

class HttpFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(U8(server.RootDir() / "data.bin"), Pattern(100000));
    test::WriteFile(U8(server.RootDir() / "update.inf"), "[update]\r\ndescr=x\r\n");
    fs::create_directories(dir.path() / "dest");
    // dest ends in a separator, taken from the temp path's own style. A target that ends in a
    // separator names a folder, and the engine names the file after the requested address, so
    // "/data.bin" lands as dest + "data.bin".
    dest = U8(dir.path() / "dest") + (U8(dir.path()).find('\\') != std::string::npos ? "\\" : "/");
  }
  // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that return
  // void. Each call opens and closes its own connection and passes the session handle from
  // HintConnect.
  bool Fetch(Fetcher& e, const std::string& path) {
    EXPECT_EQ(e.StartConnection(), 0);
    const bool ok = e.URLGetFile(e.HintConnect(), server.Url(path), dest, false);
    e.StopConnection();
    return ok;
  }

  test::TempDir dir;
  test::LocalServer server{test::ServerKind::Http};
  std::string dest;
};

TEST_F(HttpFetch, FileArrivesWholeWithProgressAndNoCacheRequest) {
  Fetcher e(dir);
  std::vector<std::pair<int, int>> progress;
  e.OnFileProgress = [&](TUpdateEngine&, const std::string&, int pos, int size) { progress.emplace_back(pos, size); };
  ASSERT_TRUE(Fetch(e, "/data.bin"));
  EXPECT_EQ(test::ReadFile(dest + "data.bin"), Pattern(100000));
  // is_sorted on (pos, size) pairs requires the positions never to go back. The last pair must be
  // the full size twice, so the final callback reports completion.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(100000, 100000));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_TRUE(TempLeftovers(dir.path() / "tmp").empty());
  EXPECT_TRUE(e.Reported("Download : " + server.Url("/data.bin") + "|3|0"));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("User-Agent"), "UpdateEngine");
  EXPECT_NE(requests[0].Header("Pragma").find("no-cache"), std::string::npos);
}

TEST_F(HttpFetch, EveryBadAnswerEndsWithItsReportAndTheOldFileUntouched) {
  server.SetRules(R"({
    "/missing": {"status": 404}, "/error": {"status": 500}, "/same": {"not_modified": true},
    "/r1": {"redirect": "/r2", "code": 301}, "/r2": {"redirect": "/missing", "code": 302},
    "/cut": {"truncate": 1000}, "/empty": {"body": ""}, "/locked": {"auth": "u:p"}})");
  struct Case {
    const char* path;
    const char* report;  // a report that must have been made
  } cases[] = {
      {"/missing", "Http status : 404|6|404"}, {"/error", "Http status : 500|6|500"},
      {"/same", "Http status : 304|6|304"},    {"/r1", "Http status : 404|6|404"},
      {"/locked", "Http status : 401|6|401"},  {"/cut", "Download : "},
      {"/empty", "Download : "},
  };
  // "/r1" goes through "/r2" to "/missing", so it ends on the 404 report. For "/cut" and "/empty"
  // no status code is expected, only that the download was reported before it failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The file is named after the last segment of the requested path, for example "/r1" gives
    // "r1", even when a redirect serves another path. "old" is written there first to prove a
    // failed fetch leaves it alone.
    const std::string name = fs::path(c.path).filename().string();
    test::WriteFile(dest + name, "old");
    // A fresh engine for each case keeps one case's reports from satisfying another. The shared
    // tmp folder must still be empty after every case.
    Fetcher e(dir);
    EXPECT_FALSE(Fetch(e, c.path));
    EXPECT_TRUE(e.Reported(c.report));
    EXPECT_EQ(test::ReadFile(dest + name), "old");
    EXPECT_TRUE(TempLeftovers(dir.path() / "tmp").empty());
  }
}

TEST_F(HttpFetch, RedirectsAndBodiesWithoutLengthArrive) {
  server.SetRules(R"({"/a": {"redirect": "/b", "code": 301}, "/b": {"redirect": "/data.bin", "code": 302},
                      "/nolen.bin": {"no_length": true}})");
  test::WriteFile(U8(server.RootDir() / "nolen.bin"), Pattern(9000));
  Fetcher e(dir);
  ASSERT_TRUE(Fetch(e, "/a"));
  EXPECT_EQ(test::ReadFile(dest + "a"), Pattern(100000));  // named after the address asked for

  // Starting at -1 makes the later check fail if no progress callback ran at all. A body without a
  // length must report size 0.
  int lastSize = -1;
  e.OnFileProgress = [&](TUpdateEngine&, const std::string&, int, int size) { lastSize = size; };
  ASSERT_TRUE(Fetch(e, "/nolen.bin"));
  EXPECT_EQ(test::ReadFile(dest + "nolen.bin"), Pattern(9000));
  EXPECT_EQ(lastSize, 0);
}

TEST_F(HttpFetch, UnreachableServerGoesThroughErrorThen917) {
  const std::uint16_t port = server.Port();
  // The port is read before the server stops, so the address now points at a closed port and the
  // connection fails.
  server.Stop();
  Fetcher e(dir);
  // ui.yes would agree to any question, yet shown must stay empty. The error goes only to the
  // OnStatus handler, as "System error : …" followed by "File not found : …|2|1".
  e.ui.yes = true;
  ASSERT_EQ(e.StartConnection(), 0);
  EXPECT_FALSE(e.URLGetFile(e.HintConnect(), "http://127.0.0.1:" + std::to_string(port) + "/x", dest, false));
  e.StopConnection();
  EXPECT_TRUE(e.Reported("System error : "));
  EXPECT_TRUE(e.Reported("File not found : http://127.0.0.1:" + std::to_string(port) + "/x|2|1"));
  EXPECT_TRUE(e.ui.shown.empty());  // a handler listens: no message box
}

TEST_F(HttpFetch, CredentialsPromptAndBasicAuthorization) {
  server.SetRules(R"({"/data.bin": {"auth": "teacher:pw"}})");
  {
    Fetcher e(dir);  // waAuto: a wrong answer is tried, then the right one
    e.Authenticate = waAuto;
    // Answers are used in order. The first pair is rejected with a 401, the second succeeds, so
    // exactly two prompts are recorded and UserID keeps the accepted name.
    e.ui.credentials = {{"teacher", "wrong"}, {"teacher", "pw"}};
    ASSERT_TRUE(Fetch(e, "/data.bin"));
    EXPECT_EQ(e.UserID, "teacher");
    EXPECT_EQ(e.ui.shown.size(), 2u);
    EXPECT_EQ(e.ui.shown[0], "credentials: Connect to 127.0.0.1:" + std::to_string(server.Port()));
  }
  {
    Fetcher e(dir);  // cancelled prompt
    e.Authenticate = waAuto;
    // No credentials are scripted here, and the test expects the prompt to end as cancelled, with
    // the fetch failing.
    EXPECT_FALSE(Fetch(e, "/data.bin"));
    EXPECT_TRUE(e.Reported("Authentication cancelled|0|0"));
  }
  {
    Fetcher e(dir);  // waAlways asks before the first request; a 401 after it fails with 916
    e.Authenticate = waAlways;
    e.ui.credentials = {{"teacher", "bad"}};
    EXPECT_FALSE(Fetch(e, "/data.bin"));
    EXPECT_EQ(e.ui.shown.size(), 1u);
    EXPECT_TRUE(e.Reported("Http status : 401|6|401"));
  }
}

TEST_F(HttpFetch, CancelMidTransferKeepsTheOldFile) {
  // Slowing each chunk by 0.05 s makes several progress callbacks happen during the transfer.
  server.SetRules(R"({"/data.bin": {"chunk_delay": 0.05}})");
  test::WriteFile(dest + "data.bin", "old");
  Fetcher e(dir);
  int chunks = 0;
  // The handler is called once per progress step and asks to cancel from the third call on.
  // Cancelled() must then be true, and the partly written temp file must be gone.
  e.OnProgressCancel = [&](TUpdateEngine&, bool& cancel) { cancel = ++chunks >= 3; };
  EXPECT_FALSE(Fetch(e, "/data.bin"));
  EXPECT_TRUE(e.Cancelled());
  EXPECT_TRUE(e.Reported("Update process cancelled|0|0"));
  EXPECT_EQ(test::ReadFile(dest + "data.bin"), "old");
  EXPECT_TRUE(TempLeftovers(dir.path() / "tmp").empty());
}

TEST_F(HttpFetch, ControlFileIsFetchedReadAndRemovedWithTheConnection) {
  Fetcher e(dir);
  e.URL = server.Url("/update.inf");
  ASSERT_EQ(e.StartConnection(), 0);
  // A return of 0 means the control file was fetched. It stays at ControlFileName until
  // StopConnection deletes it, and the closed-connection report appears twice.
  ASSERT_EQ(e.GetControlFile(), 0);
  EXPECT_TRUE(platform::FileExists(e.ControlFileName()));
  e.StopConnection();
  EXPECT_FALSE(platform::FileExists(e.ControlFileName()));
  EXPECT_EQ(e.Count("Closed Internet connection"), 2);  // the session, then once more

  e.URL = server.Url("/nothing.inf");
  ASSERT_EQ(e.StartConnection(), 0);
  // A missing control file returns 4 with the status-2 report, and the session stays open until
  // StopConnection.
  EXPECT_EQ(e.GetControlFile(), 4);
  EXPECT_TRUE(e.Reported("Update control file not found|2|0"));
  e.StopConnection();
}

TEST(FtpFetch, LogsInChangesFolderOnceAndReadsFiles) {
  test::TempDir dir;
  test::LocalServer server{test::ServerKind::Ftp};
  fs::create_directories(server.RootDir() / "lfeduclient");
  test::WriteFile(U8(server.RootDir() / "lfeduclient" / "a.bin"), Pattern(20000));
  test::WriteFile(U8(server.RootDir() / "lfeduclient" / "b.txt"), "bee");
  fs::create_directories(dir.path() / "dest");
  const std::string dest = U8(dir.path() / "dest") + (U8(dir.path()).find('\\') != std::string::npos ? "\\" : "/");

  // Both FTP data-channel modes run with a fresh engine, so the per-session directory change count
  // starts at zero each time.
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    Fetcher e(dir);
    e.UpdateType = ftpUpdate;
    e.Host = "127.0.0.1";
    e.Port = server.Port();
    e.UserID = "tester";
    e.Password = "secret";
    e.FTPPassive = passive;
    e.FTPDirectory = "lfeduclient";
    int lastSize = 0;
    e.OnFileProgress = [&](TUpdateEngine&, const std::string&, int, int size) { lastSize = size; };
    ASSERT_EQ(e.StartConnection(), 0);
    // FTPConnect logs in after StartConnection. Fetching three files must produce exactly one
    // "Change FTP directory" report.
    ASSERT_EQ(e.FTPConnect(), 0);
    EXPECT_TRUE(e.URLGetFile(e.HintConnect(), "ftp://127.0.0.1/lfeduclient/a.bin", dest, false));
    // Unlike an HTTP body without a length, the FTP download reports the file's real size.
    EXPECT_EQ(lastSize, 20000);
    EXPECT_TRUE(e.URLGetFile(e.HintConnect(), "ftp://127.0.0.1/lfeduclient/b.txt", dest, false));
    EXPECT_FALSE(e.URLGetFile(e.HintConnect(), "ftp://127.0.0.1/lfeduclient/none.txt", dest, false));
    e.StopConnection();
    EXPECT_EQ(test::ReadFile(dest + "a.bin"), Pattern(20000));
    EXPECT_EQ(test::ReadFile(dest + "b.txt"), "bee");
    EXPECT_EQ(e.Count("Change FTP directory to : lfeduclient"), 1);
    EXPECT_TRUE(e.Reported("System error : "));  // the server's answer for the missing file
    EXPECT_TRUE(e.Reported("File not found : ftp://127.0.0.1/lfeduclient/none.txt|2|1"));
    EXPECT_TRUE(e.Reported("Closed FTP connection"));
  }

  Fetcher refused(dir);  // wrong password: FTPConnect fails
  refused.UpdateType = ftpUpdate;
  refused.Host = "127.0.0.1";
  refused.Port = server.Port();
  refused.UserID = "tester";
  refused.Password = "nope";
  ASSERT_EQ(refused.StartConnection(), 0);
  // A rejected login makes FTPConnect return -1. StopConnection still runs to close the session.
  EXPECT_EQ(refused.FTPConnect(), -1);
  refused.StopConnection();
}

TEST(FileShareFetch, CopiesReplaceAndRefuse) {
  test::TempDir dir;
  const fs::path share = dir.path() / "share";
  const fs::path dest = dir.path() / "dest";
  fs::create_directories(share);
  fs::create_directories(dest);
  test::WriteFile(U8(share / "app.dll"), Pattern(70000));
  test::WriteFile(U8(dest / "app.dll"), "old");
  // Removing write permission makes the old target read-only. The copy is expected to replace it
  // anyway.
  fs::permissions(dest / "app.dll", fs::perms::owner_write, fs::perm_options::remove);  // read-only

  Fetcher e(dir);
  e.UpdateType = fileUpdate;
  const std::string sep = U8(dir.path()).find('\\') != std::string::npos ? "\\" : "/";
  // File shares need no connection, so a null handle is passed and StartConnection is never
  // called.
  EXPECT_TRUE(e.URLGetFile(nullptr, U8(share / "app.dll"), U8(dest) + sep, false));
  EXPECT_EQ(test::ReadFile(U8(dest / "app.dll")), Pattern(70000));
  // A target without a trailing separator is taken as the full file name, so the copy is saved as
  // renamed.dll.
  EXPECT_TRUE(e.URLGetFile(nullptr, U8(share / "app.dll"), U8(dest / "renamed.dll"), false));
  EXPECT_EQ(test::ReadFile(U8(dest / "renamed.dll")), Pattern(70000));

  // Copying a file onto itself is refused, with status 10 and error 3.
  EXPECT_FALSE(e.CopyLocalFile(U8(share / "app.dll"), U8(share / "app.dll")));
  EXPECT_TRUE(e.Reported("Equal source and target files : " + U8(share / "app.dll") + "|10|3"));
  EXPECT_FALSE(e.URLGetFile(nullptr, U8(share / "none.dll"), U8(dest) + sep, false));
  EXPECT_TRUE(e.Reported("File not found : " + U8(share / "none.dll") + "|2|1"));
  EXPECT_TRUE(TempLeftovers(dir.path() / "tmp").empty());
}

}  // namespace
}  // namespace lf
