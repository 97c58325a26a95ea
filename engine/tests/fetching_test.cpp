// Fetching the listed files and putting them in place, the "action" instructions, the
// patch tool and the post-update report. Files are fetched from a local folder
// (fileUpdate), so no server is needed except for the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <sstream>
#include <thread>

#include "../../tests/support/local_servers.h"
#include "archive_test_support.h"
#include "engine/paths.h"
#include "engine/platform.h"
#include "engine/status.h"
#include "engine/szdd.h"
#include "engine/update_engine.h"
#include "engine/update_routines.h"
#include "lists_test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::ListsEngine;
using test::ReadFile;
using test::WriteFile;

// PosNoCase gives a 1-based position and 0 for "not found". "C:\x\" is five characters, so
// "App.exe" starts at position 6 even though the case differs. An empty needle or an empty
// haystack also gives 0.
TEST(PosNoCase, FindsTheFirstPlaceIgnoringCase) {
  EXPECT_EQ(PosNoCase("app.EXE", "C:\\x\\App.exe;C:\\x\\b.dll"), 6);
  EXPECT_EQ(PosNoCase("b.dll", "b.dll"), 1);
  EXPECT_EQ(PosNoCase("c.dll", "C:\\x\\App.exe"), 0);
  EXPECT_EQ(PosNoCase("", "abc"), 0);
  EXPECT_EQ(PosNoCase("abc", ""), 0);
}

#ifndef _WIN32
// A shell script the engine can start as a program.
void WriteScript(const std::string& path, const std::string& body) {
  // The shebang line lets the engine start the file as a program. owner_all then sets read, write
  // and execute for the owner and replaces any earlier permission bits.
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
}

// Waits until a program started without waiting has left its file behind.
bool AppearsSoon(const std::string& path) {
  // The loop ends only when the file exists and is not empty, so a file that was created but not
  // yet written does not count. It polls every 20 ms and returns false once twenty seconds have
  // passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Exists(path) || ReadFile(path).empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
#endif

// Each test gets its own temp folder with tmp, server and work subfolders. It also gets an engine
// wired to the scripted interface, and a temp path pointed at dir_/tmp, so fetched files land
// where the checks look.
class FetchTest : public ::testing::Test {
 protected:
  // Members are built in declaration order (dir_, ui_, e_, tempPath_), so e_ can take ui_ and
  // tempPath_ can use dir_. They are destroyed in reverse, so the folder is removed last.
  FetchTest() : e_(ui_), tempPath_(dir_ / "tmp") {}

  void SetUp() override {
    // The engine's own temp folder and the served files live under the test folder, so nothing
    // outside it is touched.
    for (const char* sub : {"tmp", "server", "work"}) fs::create_directories(dir_.path() / sub);
    // Entries are fetched by copying local paths, and no question is asked unless a case changes
    // the mode. AppClose starts true so a test can see a failure clear it.
    e_.UpdateType = fileUpdate;
    e_.UpdateUpdate = wuuSilent;
    e_.UseControlFile(dir_ / "update.inf", "");
    e_.SetAppClose(true);
  }

  // A file on the "server"; its path is the entry's URL.
  std::string Serve(const std::string& name, const std::string& bytes) {
    // The returned path doubles as the entry's URL, because fileUpdate copies from the file
    // system. Nested names such as "mirror/b.txt" get their parent folder created first.
    const std::string path = dir_ / ("server/" + name);
    fs::create_directories(fs::u8path(path).parent_path());
    WriteFile(path, bytes);
    return path;
  }
  // Appends a fresh entry to the engine's list and returns it by reference. Callers can then set
  // FileSize, Compressed or LocalVersion in the same statement.
  TFileDescription& Entry(const std::string& url, const std::string& targetDir = "", const std::string& descr = "") {
    TFileDescription& e = e_.FileList().Add();
    e.URL = url;
    e.TargetDir = targetDir;
    e.Description = descr;
    return e;
  }
  std::string Temp(const std::string& name) const { return dir_ / ("tmp/" + name); }
  // A target folder as the control file gives it: ending in a backslash.
  std::string Folder(const std::string& sub) const { return AddBackslash(dir_ / sub); }
  fs::path Native(const std::string& sub) const { return dir_.path() / fs::u8path(sub); }
  // Used after fetches to check that no intermediate copy was left behind in tmp.
  bool TempIsEmpty() const { return fs::is_empty(dir_.path() / "tmp"); }

  test::TempDir dir_;
  test::AnsweringUi ui_;
  ListsEngine e_;
  test::ScopedTempPath tempPath_;
};

// ---- GetFileUpdates -----------------------------------------------------------------------

TEST_F(FetchTest, PromptModesDecideWhichFilesAreFetched) {
  // The single question asked in wuuPromptOnce mode. The scripted interface records questions with
  // the "ask: " prefix, and the loop filters shown lines by that prefix.
  const std::string once = "ask: Download update files ?";
  const struct {
    const char* name;
    TUpdateEngineUpdate mode;
    std::deque<bool> answers;
    bool firstMissing;
    std::vector<std::string> asked;
    std::vector<std::string> fetched;
    int result;
  } cases[] = {
      {"silent", wuuSilent, {}, false, {}, {"a.txt", "b.txt", "c.txt"}, 0},
      {"once, no", wuuPromptOnce, {false}, false, {once}, {}, 0},
      {"once, yes", wuuPromptOnce, {true}, false, {once}, {"a.txt", "b.txt", "c.txt"}, 0},
      // A failed fetch also counts as the one question's answer.
      {"once, yes, first fails", wuuPromptOnce, {true}, true, {once}, {"b.txt", "c.txt"}, -1},
      {"each, yes no yes", wuuPromptAll, {true, false, true}, false,
       {"ask: Download update file : a.txt", "ask: Download update file : b.txt", "ask: Download update file : c.txt"},
       {"a.txt", "c.txt"}, 0},
  };
  // The fixture engine is reused across cases. So each case empties the list and the tmp folder
  // and resets the shown lines, the answers and AppClose before it runs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e_.FileList().Clear();
    fs::remove_all(Native("tmp"));
    fs::create_directories(Native("tmp"));
    ui_.shown.clear();
    ui_.answers = c.answers;
    e_.SetAppClose(true);
    e_.UpdateUpdate = c.mode;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      const std::string url = Serve(name, name);
      // With firstMissing only a.txt points at a file that does not exist. Its fetch fails while b
      // and c are still fetched, and the expected result is -1.
      Entry(c.firstMissing && name[0] == 'a' ? url + ".missing" : url);
    }

    EXPECT_EQ(e_.GetFileUpdates(), c.result);
    std::vector<std::string> asked;
    for (const auto& s : ui_.shown)
      if (s.rfind("ask: ", 0) == 0) asked.push_back(s);
    EXPECT_EQ(asked, c.asked);
    std::vector<std::string> fetched;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      if (Exists(Temp(name))) fetched.push_back(name);
    EXPECT_EQ(fetched, c.fetched);
    EXPECT_EQ(e_.UpdateUpdate, c.mode);  // the mode is the operation's own copy
    // AppClose stays true only when every fetch succeeded, so the expected value is derived from
    // the case's result.
    EXPECT_EQ(e_.AppClose(), c.result == 0);
    // FileList()[0].URL is the ".missing" path, and the report carries it unchanged, followed by
    // its codes.
    if (c.firstMissing) {
      const auto reports = e_.Reports();
      EXPECT_NE(std::find(reports.begin(), reports.end(),
                          "Cannot download update file : " + e_.FileList()[0].URL + " (2,0)"),
                reports.end());
    }
  }
}

// The handler's idx is 1-based while ActiveItem is 0-based, so the first entry is seen as
// "1|first|0|0". CompletedSize is 10 at the second call because the first entry's declared
// FileSize of 10 has been counted.
TEST_F(FetchTest, BeforeDownloadHandlerSeesEachEntryAndMayRedirectIt) {
  Entry(Serve("a.txt", "a"), "", "first").FileSize = 10;
  Entry(Serve("b.txt", "b"), "", "second").FileSize = 20;
  const std::string mirror = Serve("mirror/b.txt", "b from the mirror");
  std::vector<std::string> calls;
  e_.OnBeforeFileDownload = [&](TUpdateEngine& sender, int idx, const std::string& descr, std::string& url) {
    calls.push_back(std::to_string(idx) + "|" + descr + "|" + std::to_string(sender.FileList().ActiveItem) + "|" +
                    std::to_string(sender.FileList().CompletedSize()));
    // Rewriting url redirects only the second fetch. b.txt in tmp then holds the mirror's bytes,
    // and the status line names the mirror path.
    if (idx == 2) url = mirror;
  };
  // With the progress window on, each fetch adds a show, a status line and a hide to ui_.shown, in
  // that order.
  e_.SetProgressWindow(true);

  EXPECT_EQ(e_.GetFileUpdates(), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"1|first|0|0", "2|second|1|10"}));
  EXPECT_EQ(ReadFile(Temp("b.txt")), "b from the mirror");
  // The progress window is shown for each download and hidden after it.
  EXPECT_EQ(ui_.shown, (std::vector<std::string>{
                           "progress: show",
                           "status: Download : " + e_.FileList()[0].URL + " (3,0)",
                           "progress: hide",
                           "progress: show",
                           "status: Download : " + mirror + " (3,0)",
                           "progress: hide",
                       }));
}

TEST_F(FetchTest, FilesGoIntoTheirTargetFolders) {
  // Through the temp folder: the folder is created, an older file replaced.
  Entry(Serve("a.txt", "new a"), Folder("target/deep"));
  Entry(Serve("b.txt", "new b"), Folder("target"));
  fs::create_directories(Native("target"));
  // An existing b.txt with old content checks that the fetched file replaces it.
  WriteFile(dir_ / "target/b.txt", "old b");
#ifndef _WIN32
  // A junction in the file's place is removed.
  Entry(Serve("j.txt", "new j"), Folder("target"));
  fs::create_directories(Native("elsewhere"));
  // On POSIX a directory symlink stands in for the junction. The fetch must remove the link and
  // write j.txt, and the later check confirms that the folder it pointed at survives.
  fs::create_directory_symlink(Native("elsewhere"), Native("target/j.txt"));
#endif
  EXPECT_EQ(e_.GetFileUpdates(), 0);
  EXPECT_EQ(ReadFile(dir_ / "target/deep/a.txt"), "new a");
  EXPECT_EQ(ReadFile(dir_ / "target/b.txt"), "new b");
#ifndef _WIN32
  EXPECT_EQ(ReadFile(dir_ / "target/j.txt"), "new j");
  EXPECT_TRUE(fs::exists(Native("elsewhere")));
#endif
  EXPECT_TRUE(TempIsEmpty());
  EXPECT_TRUE(e_.AppClose());

  // Without the temp folder the file is fetched straight into its folder.
  e_.FileList().Clear();
  // With UseWinTempDir off, TempDirectory is set to tmp. c.txt still goes directly into straight/,
  // and tmp stays empty.
  e_.UseWinTempDir = false;
  e_.TempDirectory = dir_ / "tmp";
  Entry(Serve("c.txt", "new c"), Folder("straight"));
  EXPECT_EQ(e_.GetFileUpdates(), 0);
  EXPECT_EQ(ReadFile(dir_ / "straight/c.txt"), "new c");
  EXPECT_TRUE(TempIsEmpty());
}

TEST_F(FetchTest, AFileThatCannotBeMovedIntoPlaceCountsAsFailed) {
  // b.txt follows a.txt to show that one failed move does not stop later entries.
  Entry(Serve("a.txt", "new a"), Folder("target"));
  Entry(Serve("b.txt", "new b"), Folder("target"));
  // A folder of that name, not a junction, that cannot be deleted.
  fs::create_directories(Native("target/a.txt"));
  WriteFile(dir_ / "target/a.txt/keep", "k");

  EXPECT_EQ(e_.GetFileUpdates(), -1);
  const auto reports = e_.Reports();
  EXPECT_NE(std::find(reports.begin(), reports.end(),
                      "Cannot download update file : " + Folder("target") + "a.txt (2,0)"),
            reports.end());
  EXPECT_FALSE(e_.AppClose());
  EXPECT_EQ(ReadFile(Temp("a.txt")), "new a");  // left where it was fetched
  EXPECT_EQ(ReadFile(dir_ / "target/b.txt"), "new b");
}

TEST_F(FetchTest, LzCompressedFilesAreExpandedInTheCurrentFolder) {
  // The entry's name ends in "dl_", while the checks expect the expanded file as x.dll in the
  // current folder.
  const std::string packed = SzddCompress("expanded content", 'l');
  const struct {
    const char* name;
    bool compressed;
    bool extract;
    bool useTemp;
    bool expanded;
  } cases[] = {
      {"through the temp folder", true, true, true, true},
      {"straight into the target", true, true, false, true},
      {"not marked compressed", false, true, true, false},
      {"extraction off", true, false, true, false},
  };
  // Each case gets a fresh work folder made current through ScopedCurrentDir, because expanded
  // files are expected there, not in the target. The target is removed so leftovers from an
  // earlier case cannot pass a check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = dir_ / "work";
    fs::remove_all(fs::u8path(work));
    fs::create_directories(fs::u8path(work));
    test::ScopedCurrentDir cd(fs::u8path(work));
    fs::remove_all(Native("target"));
    e_.FileList().Clear();
    e_.UseWinTempDir = c.useTemp;
    e_.ExtractCAB = c.extract;
    Entry(Serve("x.dl_", packed), Folder("target")).Compressed = c.compressed;

    EXPECT_EQ(e_.GetFileUpdates(), 0);
    // Expansion needs both Compressed and ExtractCAB. The two cases with either one off expect the
    // packed bytes unchanged in target and no x.dll. When the file is expanded, neither target nor
    // work keeps the packed file.
    if (c.expanded) {
      EXPECT_EQ(ReadFile(work + "/x.dll"), "expanded content");
      EXPECT_FALSE(Exists(dir_ / "target/x.dl_"));
      EXPECT_FALSE(Exists(work + "/x.dl_"));
    } else {
      EXPECT_EQ(ReadFile(dir_ / "target/x.dl_"), packed);
      EXPECT_FALSE(Exists(work + "/x.dll"));
    }
    EXPECT_TRUE(TempIsEmpty());
  }
}

TEST_F(FetchTest, CabinetsAreExtractedIntoTheirTargetFolder) {
  // The cabinet is built at run time with gcab. The test is skipped, not failed, when that tool
  // cannot be started.
  if (!archive_test::CanRunFixtureTools()) GTEST_SKIP() << "gcab cannot be started from this build";
  const fs::path source = Native("cabsource");
  archive_test::WriteBytes(source / "a.txt", "file a");
  archive_test::WriteBytes(source / "sub" / "b.txt", "file b");
  ASSERT_TRUE(archive_test::RunShellIn(source, "gcab -c Setup.cab a.txt sub/b.txt"));
  const std::string cabinet = archive_test::ReadBytes(source / "Setup.cab");

  const struct {
    const char* name;
    std::string bytes;
    bool compressed;
    bool keep;
    bool extracted;
    bool cabinetStays;
  } cases[] = {
      {"extracted", cabinet, true, false, true, false},
      {"extracted, kept", cabinet, true, true, true, true},
      {"not marked compressed", cabinet, false, false, false, true},
      {"damaged", "MSCF and nothing more", true, false, false, true},
  };
  // Every case expects GetFileUpdates to return 0, even the damaged cabinet; only that case adds
  // the decompress report. The cabinet is expected to stay in tmp unless it was extracted without
  // KeepIntermediateFiles.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Native("target"));
    fs::remove_all(Native("tmp"));
    fs::create_directories(Native("tmp"));
    ui_.shown.clear();
    e_.FileList().Clear();
    e_.ExtractCAB = true;
    e_.KeepIntermediateFiles = c.keep;
    Entry(Serve("Setup.cab", c.bytes), Folder("target")).Compressed = c.compressed;

    EXPECT_EQ(e_.GetFileUpdates(), 0);
    EXPECT_EQ(Exists(dir_ / "target/a.txt"), c.extracted);
    EXPECT_EQ(Exists(dir_ / "target/sub/b.txt"), c.extracted);
    if (c.extracted) {
      EXPECT_EQ(ReadFile(dir_ / "target/sub/b.txt"), "file b");
    }
    EXPECT_EQ(Exists(Temp("Setup.cab")), c.cabinetStays);
    // In every case the cabinet itself is never moved into the target folder, extracted or not.
    EXPECT_FALSE(Exists(dir_ / "target/Setup.cab"));
    const auto reports = e_.Reports();
    const bool reported = std::find(reports.begin(), reports.end(),
                                    "Error decompressing CAB file : " + e_.WinTempDir() + "Setup.cab (8,0)") != reports.end();
    EXPECT_EQ(reported, c.name == std::string("damaged"));
  }
}

TEST_F(FetchTest, ApplicationComponentsStayInTheTempFolderForTheRestart) {
  // The fetched name lfeduapp.EXE is found in this semicolon-separated list despite the different
  // folder and case. So it stays in tmp while other.txt goes to target.
  e_.SetAppComps("C:\\Program Files\\LFedu\\LFeduApp.exe;C:\\Program Files\\LFedu\\lfres.dll");
  Entry(Serve("lfeduapp.EXE", "new program"), Folder("target"));
  Entry(Serve("other.txt", "other"), Folder("target"));
  EXPECT_FALSE(e_.AppNeedsRestart());

  EXPECT_EQ(e_.GetFileUpdates(), 0);
  EXPECT_EQ(ReadFile(Temp("lfeduapp.EXE")), "new program");
  EXPECT_FALSE(Exists(dir_ / "target/lfeduapp.EXE"));
  EXPECT_EQ(ReadFile(dir_ / "target/other.txt"), "other");
  const auto reports = e_.Reports();
  EXPECT_NE(std::find(reports.begin(), reports.end(), "Found application component : lfeduapp.EXE (0,0)"),
            reports.end());
  // Holding a component back sets the restart flag, and Cancel clears it again.
  EXPECT_TRUE(e_.AppNeedsRestart());
  e_.Cancel();
  EXPECT_FALSE(e_.AppNeedsRestart());
}

TEST_F(FetchTest, PatchesWithoutTheToolInTheProgramFailQuietlyAndAreDeleted) {
  TUpdateEngineUtility utility;
  e_.Utility = &utility;
  // With ApplyPatch on, the u.pat entry is handed to the patch tool, and the result stays 0 even
  // though the tool cannot start.
  e_.ApplyPatch = true;
  Entry(Serve("u.pat", "patch"), Folder("target")).LocalVersion = dir_ / "app.dll";

  EXPECT_EQ(e_.GetFileUpdates(), 0);
  // A program without the embedded tool writes it empty; starting it fails.
  ASSERT_TRUE(Exists(Temp("patcher.exe")));
  EXPECT_EQ(fs::file_size(fs::u8path(Temp("patcher.exe"))), 0u);
  // The patch is deleted from tmp after the attempt and is never copied to target.
  EXPECT_FALSE(Exists(Temp("u.pat")));
  EXPECT_FALSE(Exists(dir_ / "target/u.pat"));
}

#ifndef _WIN32
TEST_F(FetchTest, PatchToolGetsThePatchWhereItWasFetchedAndTheLocalFile) {
  // patcher.exe is replaced by a shell script that writes each argument on its own line to
  // args.txt. The test then reads back exactly what the engine passed.
  const std::string args = dir_ / "args.txt";
  const std::string log = dir_ / "upd.log";
  // The process-wide log name is saved here and restored at the end, so this test's log setting
  // does not reach later tests.
  const std::string savedLog = ProcessLogFileName();
  const struct {
    bool logging;
    std::vector<std::string> expected;
  } cases[] = {
      {false, {e_.WinTempDir() + "u.pat", dir_ / "app.dll"}},
      {true, {"-v", e_.WinTempDir() + "u.pat", dir_ / "app.dll", ">>", "UPDATE.LOG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logging);
    e_.FileList().Clear();
    fs::remove(args);
    WriteScript(Temp("patcher.exe"), "for a in \"$@\"; do echo \"$a\"; done > '" + args + "'");
    // The last two strings come back in the busy line as "Patch|applying", which is checked after
    // the fetch.
    TUpdateEngineUtility utility{true, true, "applying", "Patch"};
    e_.Utility = &utility;
    e_.ApplyPatch = true;
    e_.Logging = c.logging;
    e_.SetLogFileName(log);
    Entry(Serve("u.pat", "patch"), Folder("target")).LocalVersion = dir_ / "app.dll";

    EXPECT_EQ(e_.GetFileUpdates(), 0);
    std::vector<std::string> got;
    std::istringstream in(ReadFile(args));
    for (std::string line; std::getline(in, line);) got.push_back(line);
    EXPECT_EQ(got, c.expected);
    EXPECT_FALSE(Exists(Temp("u.pat")));
    EXPECT_GT(fs::file_size(fs::u8path(Temp("patcher.exe"))), 0u);  // present, so not written again
    const auto& shown = ui_.shown;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "busy: Patch|applying"), shown.end());
  }
  e_.Logging = false;
  SetProcessLogFileName(savedLog);
}

TEST_F(FetchTest, ExecAndWaitGivesTheExitCodeAsTheLastError) {
  const struct {
    std::string command;
    bool result;
    std::uint32_t lastError;  // 0: whatever the system leaves
  } cases[] = {
      {"/bin/sh -c \"exit 0\"", true, 0},
      {"/bin/sh -c \"exit 3\"", false, 8195},
      {"/bin/sh -c \"exit 200\"", false, 8392},
      {dir_ / "no-such-program", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ui_.shown.clear();
    // The last error is set to 77 first, so a case that checks it shows the engine set its own
    // value. The no-such-program case and exit 0 do not check it.
    platform::SetLastError(77);
    // Only exit status 0 counts as success. The two expected errors differ by 197, as the exit
    // codes 200 and 3 do.
    EXPECT_EQ(e_.ExecAndWait(c.command, false, false, "", ""), c.result);
    if (c.lastError != 0) {
      EXPECT_EQ(platform::LastError(), c.lastError);
    }
    // Number 18 has no text: the report carries only its codes.
    EXPECT_EQ(ui_.shown, (std::vector<std::string>{"status:  (18,0)"}));
  }
}
#endif

// ---- HandleActions and UpdateActions ---------------------------------------------------------

TEST_F(FetchTest, ActionsRunInTheirFixedOrder) {
  // The lines stand in the reverse of the order the instructions run in.
  std::string control = "[custom]\nprocessparam=p\nprocessmsg=m\n[action]\nquery=Go on?\n";
#ifndef _WIN32
  const std::string marker = dir_ / "before.txt";
  // The engine starts the before script without waiting, so the marker is polled for at the end of
  // the test.
  WriteScript(dir_ / "before.sh", "echo started > '" + marker + "'");
  control += "showURL=http://h/news\nrunbefore=" + (dir_ / "before.sh") + "\n";
  fs::create_directories(Native("nothing"));
  // PATH points at an empty folder so showURL finds no browser to start, yet its status line is
  // still expected.
  test::ScopedEnv path("PATH", dir_ / "nothing");  // no browser starts
#endif
  // The "\\n" in the control text is a literal backslash-n, which the message shown carries as
  // "\r": "info: two\rlines".
  control += "htmldlg=http://h/page.html\nmsg=two\\nlines\n";
  e_.UseControlFile(dir_ / "update.inf", control);
  e_.OnCustomProcess = [&](TUpdateEngine&, const std::string& msg, const std::string& param) {
    ui_.shown.push_back("custom: " + msg + "|" + param);
  };

  // Expected order: message, HTML dialog, custom process, URL show, query. runbefore adds no shown
  // line and is checked only through its marker. Result 0 and AppClose true show that the query
  // was answered yes.
  EXPECT_EQ(e_.HandleActions(), 0);
  std::vector<std::string> expected = {
      "status: Found message instruction (3,0)",
      "info: two\rlines",
      "status: Found HTML dialog instruction (7,0)",
      "html: http://h/page.html",
      "custom: m|p",
  };
#ifndef _WIN32
  expected.push_back("status: Found URL show instruction (3,0)");
#endif
  expected.push_back("status: Found query instruction (3,0)");
  expected.push_back("ask: Go on?");
  EXPECT_EQ(ui_.shown, expected);
  EXPECT_TRUE(e_.AppClose());
#ifndef _WIN32
  EXPECT_TRUE(AppearsSoon(marker));
#endif
}

TEST_F(FetchTest, ARefusedQueryOrACancelStopsTheUpdate) {
  const struct {
    const char* name;
    const char* control;
    bool answer;
    bool cancel;
    int result;
    bool appClose;
  } cases[] = {
      {"nothing to do", "", true, false, 0, true},
      {"query answered yes", "[action]\nquery=Go?\n", true, false, 0, true},
      {"query answered no", "[action]\nquery=Go?\n", false, false, -1, false},
      {"cancelled", "", true, true, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh engine on the shared interface, so a Cancel in one case cannot
    // carry over. answers holds one reply for a possible query.
    ListsEngine e(ui_);
    e.UseControlFile(dir_ / "update.inf", c.control);
    e.SetAppClose(true);
    ui_.answers = {c.answer};
    // A cancelled engine returns -1 but keeps AppClose true. A refused query returns -1 and clears
    // AppClose.
    if (c.cancel) e.Cancel();
    EXPECT_EQ(e.HandleActions(), c.result);
    EXPECT_EQ(e.AppClose(), c.appClose);
  }

  // An HTML dialog that cannot be shown raises to the caller; nothing after it runs.
  ui_.shown.clear();
  // When the interface's HTML dialog fails, HandleActions lets the exception through. The query
  // after it is never asked, so the last shown line is the dialog's.
  ui_.htmlDialogFails = true;
  e_.UseControlFile(dir_ / "update.inf", "[action]\nhtmldlg=http://h/p\nquery=Go?\n");
  EXPECT_ANY_THROW(e_.HandleActions());
  EXPECT_EQ(ui_.shown.back(), "html: http://h/p");
}

TEST_F(FetchTest, UpdateActionsStoreTheNewAddressAndFinish) {
  // LF_REGISTRY_FILE points at a file in the test folder while the test runs. URLGet then reads
  // back what UpdateActions stored.
  test::ScopedEnv registry("LF_REGISTRY_FILE", dir_ / "registry.ini");
  e_.LastURLEntry = {true, "Software\\LFeduTests\\Lists", "Update", lurLOCALUSER};
  std::string control = "[action]\nupdateURL={APP}http://example.invalid/update.inf\n";
#ifndef _WIN32
  const std::string marker = dir_ / "after.txt";
  WriteScript(dir_ / "after.sh", "echo started > '" + marker + "'");
  control += "runafter=" + (dir_ / "after.sh") + "\n";
#endif
  e_.UseControlFile(dir_ / "update.inf", control);
  TUpdateEngineUtility utility;
  e_.Utility = &utility;
  e_.ApplyPatch = true;

  EXPECT_EQ(e_.UpdateActions(), 0);
  EXPECT_EQ(e_.Reports(), (std::vector<std::string>{"Found URL redirection instruction (3,0)",
                                                    "Finished processing update control file (3,0)"}));
  EXPECT_EQ(e_.URLGet(), "{APP}http://example.invalid/update.inf");  // stored as written
  // patcher.exe is written to tmp when ApplyPatch is on, even though the list holds no patch
  // entry.
  EXPECT_TRUE(Exists(Temp("patcher.exe")));
#ifndef _WIN32
  EXPECT_TRUE(AppearsSoon(marker));
#endif
}

TEST_F(FetchTest, UpdateActionsAskTheHandlersAroundThePostUpdateReport) {
  const struct {
    const char* name;
    bool enabled;
    bool cancel;
    bool allowPost;
    bool allowResult;
    std::vector<std::string> calls;
    int result;
  } cases[] = {
      {"cancelled", true, true, true, true, {}, -1},
      {"no report", false, false, true, true, {}, 0},
      {"report made", true, false, true, true, {"before", "result"}, 0},
      {"report refused", true, false, false, true, {"before"}, 0},
      {"result refused", true, false, true, false, {"before", "result"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh engine per case keeps the Cancel of one case away from the next.
    ListsEngine e(ui_);
    e.UseControlFile(dir_ / "update.inf", "");
    ui_.shown.clear();
    // No server: the report is not sent and the last result stays.
    e.PostUpdateInfo = {"", "/post", "a=1", c.enabled, "old result"};
    std::vector<std::string> calls;
    // The case table expects this handler only when the report is enabled and nothing was
    // cancelled. Refusing it skips OnProcessPostResult, and UpdateActions still returns 0.
    e.OnBeforePost = [&](TUpdateEngine&, bool& allow) {
      calls.push_back("before");
      allow = c.allowPost;
    };
    // allow always arrives true. Setting it false makes UpdateActions return -1, although nothing
    // was posted.
    e.OnProcessPostResult = [&](TUpdateEngine&, bool& allow) {
      calls.push_back("result");
      EXPECT_TRUE(allow);
      allow = c.allowResult;
    };
    if (c.cancel) e.Cancel();
    EXPECT_EQ(e.UpdateActions(), c.result);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(e.PostUpdateInfo.PostResult, "old result");
    // Reports are expected empty exactly when the result is -1, that is, a cancel or a refused
    // result.
    EXPECT_EQ(e.Reports().empty(), c.result == -1);
  }
}

TEST(DoPostUpdateInfo, PostsTheDataAsItIsAndKeepsTheAnswer) {
  test::LocalServer server(test::ServerKind::Http);
  server.SetRules(R"({"/lf/report": {"body": "thanks"}})");
  test::ScriptedUi ui;
  ListsEngine e(ui);
  e.Agent = "LFeduTest";
  // Port 9 on the local host gets no answer as a proxy. The request still reaching the test server
  // is what shows the report is sent without it.
  e.Proxy = "127.0.0.1:9";  // the report has its own session without the proxy
  // The data is already percent-encoded and is expected in the request body byte for byte, not
  // encoded again.
  e.PostUpdateInfo = {"127.0.0.1:" + std::to_string(server.Port()), "/lf/report", "a=1&b=%E4%B8%AD", true, "old"};

  e.DoPostUpdateInfo();
  EXPECT_EQ(e.PostUpdateInfo.PostResult, "thanks");
  EXPECT_TRUE(e.Reports().empty());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/lf/report");
  EXPECT_EQ(requests[0].body, "a=1&b=%E4%B8%AD");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].Header("User-Agent"), "LFeduTest");

  // Nothing is sent without a server or a resource.
  for (const auto& [host, action] : {std::pair<std::string, std::string>{"", "/lf/report"},
                                     {"127.0.0.1:" + std::to_string(server.Port()), ""}}) {
    e.PostUpdateInfo.Server = host;
    e.PostUpdateInfo.Action = action;
    e.DoPostUpdateInfo();
  }
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(e.PostUpdateInfo.PostResult, "thanks");
}

#ifndef _WIN32
// The Internet library on Windows connects only when the request is sent, so a refused
// connection there is a failed send, which is not reported.
TEST(DoPostUpdateInfo, ARefusedConnectionIsReported) {
  test::ScriptedUi ui;
  ListsEngine e(ui);
  // Port 1 on the local host is expected to refuse the connection. The single report is the only
  // trace, and PostResult keeps "old".
  e.PostUpdateInfo = {"127.0.0.1:1", "/lf/report", "a=1", true, "old"};
  e.DoPostUpdateInfo();
  EXPECT_EQ(e.Reports(), (std::vector<std::string>{"Cannot connect to server for post (16,5)"}));
  EXPECT_EQ(e.PostUpdateInfo.PostResult, "old");
}
#endif

}  // namespace
}  // namespace lf
