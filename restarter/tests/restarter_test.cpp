// The restart helper's core: reading the engine's command line, the file transaction
// (retries, rollback, recovery after a crash at every step) and the whole run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/sha256.h"
#include "file_transaction.h"
#include "restart_command_line.h"
#include "restart_run.h"
#include "restarter_texts.h"

namespace fs = std::filesystem;
using namespace lf::restarter;

namespace {

// ---- Command line -------------------------------------------------------------------

TEST(RestartCommandLine, ReadsWhatTheEngineBuilds) {
  // Each case pairs an input line with every field the parser should produce.
  struct Case {
    const char* line;
    std::uint32_t pid;
    bool logging;
    const char* app;
    const char* params;
    const char* temp;
    std::vector<std::string> comps;
  };
  // The third case drops "A.EXE" as a repeat of "C:\LF\a.exe" cut to its name. The last case
  // carries the largest process id and no components.
  const Case cases[] = {
      {R"(1234 L C:\LF\LFeduApp.exe " " "C:\Users\t\AppData\Local\Temp\" LFeduApp.exe;updater.exe)", 1234, true,
       R"(C:\LF\LFeduApp.exe)", " ", R"(C:\Users\t\AppData\Local\Temp\)", {"LFeduApp.exe", "updater.exe"}},
      {R"(7 X "C:\Program Files\LF\LFeduApp.exe" "--lesson 3" "." a.dll, b.dll ,c.dll)", 7, false,
       R"(C:\Program Files\LF\LFeduApp.exe)", "--lesson 3", ".", {"a.dll", "b.dll", "c.dll"}},
      {R"(7 L C:\LF\a.exe -q "C:\T\" "my file.dll";C:\LF\a.exe A.EXE)", 7, true, R"(C:\LF\a.exe)", "-q", R"(C:\T\)",
       {"my file.dll", "a.exe"}},
      // A path in the list keeps its name only: nothing lands outside the application's folder.
      {R"(9 L C:\LF\a.exe "" "C:\T\" ..\..\Windows\evil.dll .. "")", 9, true, R"(C:\LF\a.exe)", "", R"(C:\T\)",
       {"evil.dll"}},
      {"4294967295 L a.exe \" \" \"T\"", 4294967295u, true, "a.exe", " ", "T", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto parsed = ParseRestartCommandLine(c.line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->processId, c.pid);
    EXPECT_EQ(parsed->logging, c.logging);
    EXPECT_EQ(parsed->application, c.app);
    EXPECT_EQ(parsed->parameters, c.params);
    EXPECT_EQ(parsed->tempFolder, c.temp);
    EXPECT_EQ(parsed->components, c.comps);
  }
}

TEST(RestartCommandLine, RefusesOtherShapes) {
  // Each line lacks a field or has a bad one: too few words, a process id that is zero, not a
  // number, too large or negative, a mode other than L or X, or an empty application or TEMP given
  // as "".
  for (const char* line : {"", "12", "12 L", "12 L app.exe \" \"", "0 L a.exe \" \" \"T\" a", "x L a.exe \" \" \"T\" a",
                           "12 Y a.exe \" \" \"T\" a", "4294967296 L a.exe \" \" \"T\" a", "12 L \"\" \" \" \"T\" a",
                           "12 L a.exe \" \" \"\" a", "-1 L a.exe \" \" \"T\" a"}) {
    EXPECT_FALSE(ParseRestartCommandLine(line)) << line;
  }
}

TEST(RestartCommandLine, SkipsTheProgramName) {
  // The returned text keeps the blank that followed the name.
  EXPECT_EQ(SkipProgramName(R"("C:\Temp dir\restarter.exe" 12 L)"), " 12 L");
  EXPECT_EQ(SkipProgramName(R"(C:\Temp\restarter.exe 12 L)"), " 12 L");
  // An unclosed quote consumes the whole line.
  EXPECT_EQ(SkipProgramName(R"("unclosed)"), "");
}

// ---- File transaction over real files ---------------------------------------------------

std::string Read(const fs::path& p) {
  // Reads the whole file in binary mode, so the contents compare byte for byte.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// on return.
void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The system's files through std::filesystem, with failures a test can inject.
class TestFiles : public RestartSystem {
 public:
  // Called before each operation ("copy", "move", "delete") with its paths; a result
  // other than Ok is returned instead of doing it.
  std::function<FileResult(const std::string& op, const std::string& from, const std::string& to)> inject;
  // Records each requested pause instead of sleeping, so tests check the retry schedule without
  // waiting.
  std::vector<int> pauses;
  std::vector<std::string> logLines, messages;
  bool processEnds = true;
  struct Start {
    std::string program, parameters, folder;
  };
  std::vector<Start> starts;

  // Only regular files count as existing.
  bool Exists(const std::string& path) override { return fs::is_regular_file(path); }
  FileResult Copy(const std::string& from, const std::string& to) override {
    // The injected result, when there is one, replaces the real copy.
    if (auto r = Injected("copy", from, to)) return *r;
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return ec ? FileResult::Failed : FileResult::Ok;
  }
  FileResult Move(const std::string& from, const std::string& to) override {
    if (auto r = Injected("move", from, to)) return *r;
    // Checked by hand to keep the interface's rule that a move fails on an existing target, since
    // fs::rename may replace one.
    if (fs::exists(to) || !fs::exists(from)) return FileResult::Failed;
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec ? FileResult::Failed : FileResult::Ok;
  }
  FileResult Delete(const std::string& path) override {
    if (auto r = Injected("delete", path, "")) return *r;
    std::error_code ec;
    // fs::remove reports no error for a missing file, so Delete answers Ok when there is nothing
    // to delete.
    fs::remove(path, ec);
    return ec ? FileResult::Failed : FileResult::Ok;
  }
  std::optional<std::string> Read(const std::string& path) override {
    if (!fs::exists(path)) return std::nullopt;
    return ::Read(path);
  }
  bool WriteReplacing(const std::string& path, const std::string& bytes) override {
    // Writes a sibling ".tmp" and renames it over the path, so a reader finds either the old or
    // the new content.
    Write(path + ".tmp", bytes);
    std::error_code ec;
    fs::rename(path + ".tmp", path, ec);
    return !ec;
  }
  void Pause(int ms) override { pauses.push_back(ms); }
  // processEnds lets a test simulate an updating program that never ends.
  bool WaitForProcessEnd(std::uint32_t, int) override { return processEnds; }
  bool StartProgram(const std::string& program, const std::string& parameters, const std::string& folder) override {
    starts.push_back({program, parameters, folder});
    return true;
  }
  void AppendLog(const std::string& text) override { logLines.push_back(text); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

 private:
  // Ok from the hook means "do the real operation"; any other result is returned in its place. The
  // hook may also throw to stop the transaction mid-step.
  std::optional<FileResult> Injected(const std::string& op, const std::string& from, const std::string& to) {
    if (!inject) return std::nullopt;
    const FileResult r = inject(op, from, to);
    if (r == FileResult::Ok) return std::nullopt;
    return r;
  }
};

// An application folder holding the old a.exe and b.dll (and a stale a.exe.lfold left
// by an earlier update whose old program was still mapped), and a download folder with
// new a.exe and b.dll and an added c.dat.
struct Fixture {
  fs::path root, app, temp;
  Fixture() {
    static int n = 0;
    // A random number plus a counter keeps fixtures apart within one process and across parallel
    // runs.
    root = fs::temp_directory_path() / ("lf-restarter-" + std::to_string(std::random_device{}()) + "-" + std::to_string(n++));
    app = root / "app";
    temp = root / "temp";
    fs::create_directories(app);
    fs::create_directories(temp);
    Write(app / "a.exe", "old a");
    Write(app / "b.dll", "old b");
    // The stale backup checks that Replace clears leftovers before it journals anything.
    Write(app / "a.exe.lfold", "older a");
    Write(temp / "a.exe", "new a");
    Write(temp / "b.dll", "new b");
    Write(temp / "c.dat", "new c");
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // "missing.dll" is not in the download folder, so it exercises the skip path.
  const std::vector<std::string> comps{"a.exe", "b.dll", "c.dat", "missing.dll"};

  // "old" or "new" when the folder is wholly one of them with nothing else in it.
  std::string State() const {
    std::map<std::string, std::string> files;
    // Maps every entry's name to its contents, so any extra or leftover file makes the state
    // "mixed".
    for (const auto& entry : fs::directory_iterator(app)) files[entry.path().filename().string()] = Read(entry.path());
    if (files == std::map<std::string, std::string>{{"a.exe", "old a"}, {"b.dll", "old b"}}) return "old";
    // The untouched fixture still holds the stale backup, for example when the run gave up before
    // replacing anything.
    if (files == std::map<std::string, std::string>{{"a.exe", "old a"}, {"b.dll", "old b"}, {"a.exe.lfold", "older a"}})
      return "old";
    if (files == std::map<std::string, std::string>{{"a.exe", "new a"}, {"b.dll", "new b"}, {"c.dat", "new c"}})
      return "new";
    std::string listing = "mixed:";
    for (const auto& [name, bytes] : files) listing += " " + name + "=" + bytes;
    return listing;
  }
};

// Thrown from a checkpoint or an injected operation, it leaves Replace at once, with files and
// journal as a killed helper would leave them.
struct Crash {
  std::string step;
};

TEST(FileTransaction, ReplacesEveryComponentAndLeavesNothingBehind) {
  Fixture f;
  TestFiles files;
  std::vector<std::string> steps;
  FileTransaction t(files, [](const std::string&) {}, [&](const std::string& s) { steps.push_back(s); });
  EXPECT_EQ(t.Replace(f.app.string(), f.temp.string(), f.comps), Outcome::New);
  EXPECT_EQ(f.State(), "new");
  // Cleanup removed every source, c.dat included.
  EXPECT_TRUE(fs::is_empty(f.temp));
  // There is no "aside 3" because c.dat had no old file, and "missing.dll" adds no step.
  EXPECT_EQ(steps, (std::vector<std::string>{"journal", "copied 1", "copied 2", "copied 3", "swap", "aside 1", "in 1",
                                             "aside 2", "in 2", "in 3", "commit", "cleaned"}));
  // TEMP is now empty, so every name is skipped.
  EXPECT_EQ(t.Replace(f.app.string(), f.temp.string(), f.comps), Outcome::NothingToDo);
}

TEST(FileTransaction, RetriesAHeldFileWithGrowingPauses) {
  Fixture f;
  TestFiles files;
  int busy = 2;
  // busy-- > 0 is true twice, so the first two moves from b.dll answer Busy and the third goes
  // through.
  files.inject = [&](const std::string& op, const std::string& from, const std::string&) {
    return op == "move" && fs::path(from).filename() == "b.dll" && busy-- > 0 ? FileResult::Busy : FileResult::Ok;
  };
  FileTransaction t(files, [](const std::string&) {});
  EXPECT_EQ(t.Replace(f.app.string(), f.temp.string(), f.comps), Outcome::New);
  // Two Busy answers lead to exactly the first two pauses.
  EXPECT_EQ(files.pauses, (std::vector<int>{100, 200}));
  EXPECT_EQ(f.State(), "new");
}

TEST(FileTransaction, AFileHeldForGoodOrAFailedCopyPutsEveryOldFileBack) {
  const std::function<FileResult(const std::string&, const std::string&, const std::string&)> failures[] = {
      // b.dll stays held by another process: after the retries everything goes back.
      [](const std::string& op, const std::string& from, const std::string&) {
        // Always Busy: six attempts with five pauses, then a rollback.
        return op == "move" && fs::path(from).filename() == "b.dll" ? FileResult::Busy : FileResult::Ok;
      },
      // The added file cannot be moved in (after a.exe and b.dll were).
      [](const std::string& op, const std::string& from, const std::string&) {
        // The failure comes at the last move, so the rollback must undo both a.exe and b.dll.
        return op == "move" && fs::path(from).filename() == "c.dat.lfnew" ? FileResult::Failed : FileResult::Ok;
      },
      // The disk is full while copying.
      [](const std::string& op, const std::string& from, const std::string&) {
        // The copy fails before the swap, so the rollback only removes staged copies.
        return op == "copy" && fs::path(from).filename() == "c.dat" ? FileResult::Failed : FileResult::Ok;
      },
  };
  for (const auto& failure : failures) {
    Fixture f;
    TestFiles files;
    files.inject = failure;
    std::vector<std::string> log;
    FileTransaction t(files, [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(t.Replace(f.app.string(), f.temp.string(), f.comps), Outcome::Old);
    EXPECT_EQ(f.State(), "old");
    // A rollback never deletes sources.
    EXPECT_TRUE(fs::exists(f.temp / "a.exe"));  // the download is kept for another try
    EXPECT_NE(std::find(log.begin(), log.end(), "Putting the old files back"), log.end());
  }
}

TEST(FileTransaction, ACrashAtAnyStepIsFinishedOrUndoneByTheNextRun) {
  const std::vector<std::string> steps{"journal", "copied 1", "copied 2", "copied 3", "swap", "aside 1",
                                       "in 1",    "aside 2",  "in 2",     "in 3",     "commit", "cleaned"};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i]);
    Fixture f;
    TestFiles files;
    FileTransaction crashing(files, [](const std::string&) {}, [&](const std::string& s) {
      if (s == steps[i]) throw Crash{s};
    });
    EXPECT_THROW(crashing.Replace(f.app.string(), f.temp.string(), f.comps), Crash);

    FileTransaction next(files, [](const std::string&) {});
    // Index 10 is "commit", reached after the journal says commit, so from there the recovery
    // finishes instead of undoing.
    const bool committed = i >= 10;
    EXPECT_EQ(next.Recover(f.app.string()), committed ? Outcome::New : Outcome::Old);
    EXPECT_EQ(f.State(), committed ? "new" : "old");
    // An undone update is tried again from the download folder.
    if (!committed) {
      // After an undo, a fresh Replace still succeeds, so the rollback left no name taken.
      EXPECT_EQ(next.Replace(f.app.string(), f.temp.string(), f.comps), Outcome::New);
    }
    EXPECT_EQ(f.State(), "new");
  }
}

TEST(FileTransaction, ACrashDuringTheRollbackIsUndoneByTheNextRun) {
  Fixture f;
  TestFiles files;
  int restores = 0;
  FileTransaction crashing(files, [&](const std::string& line) {
    if (line == "Putting the old files back") ++restores;
  });
  // The added file cannot be moved in; the rollback then stops half-way (b.dll is back,
  // a.exe not yet).
  files.inject = [&](const std::string& op, const std::string& from, const std::string& to) {
    if (op == "move" && fs::path(from).filename() == "c.dat.lfnew") return FileResult::Failed;
    if (op == "move" && fs::path(to).filename() == "a.exe" && restores > 0) throw Crash{"rollback"};
    return FileResult::Ok;
  };
  EXPECT_THROW(crashing.Replace(f.app.string(), f.temp.string(), f.comps), Crash);
  EXPECT_NE(f.State(), "old");
  files.inject = nullptr;
  FileTransaction next(files, [](const std::string&) {});
  // giveUp never reached its journal delete, so the journal still reads "swap". Recover rolls back
  // again: a.exe is restored from its backup, b.dll has no backup left, and the missing c.dat
  // deletes as Ok.
  EXPECT_EQ(next.Recover(f.app.string()), Outcome::Old);
  EXPECT_EQ(f.State(), "old");
}

// ---- The whole run --------------------------------------------------------------------

TEST(RestartRun, ReplacesThenStartsTheApplicationWithItsParameters) {
  Fixture f;
  TestFiles files;
  const std::string line = "42 L \"" + (f.app / "a.exe").string() + "\" \"--lesson 3\" \"" + f.temp.string() +
                           "\" a.exe;b.dll,c.dat";
  EXPECT_EQ(RunRestart(files, line), kExitNewStarted);
  EXPECT_EQ(f.State(), "new");
  ASSERT_EQ(files.starts.size(), 1u);
  EXPECT_EQ(files.starts[0].program, (f.app / "a.exe").string());
  EXPECT_EQ(files.starts[0].parameters, "--lesson 3");
  EXPECT_EQ(files.starts[0].folder, f.app.string());
  EXPECT_TRUE(files.messages.empty());
  ASSERT_FALSE(files.logLines.empty());
  // The line has no outer blanks, so the trimmed log text equals it.
  EXPECT_EQ(files.logLines.front(), "Started with: " + line);
  EXPECT_NE(std::find(files.logLines.begin(), files.logLines.end(), "Replaced " + (f.app / "b.dll").string()),
            files.logLines.end());
}

TEST(RestartRun, SilentWithXAndOtherOutcomes) {
  {
    Fixture f;
    TestFiles files;
    EXPECT_EQ(RunRestart(files, "42 X \"" + (f.app / "a.exe").string() + "\" \" \" \"" + f.temp.string() + "\" a.exe"),
              kExitNewStarted);
    EXPECT_TRUE(files.logLines.empty());
    // The lone blank parameter trims to none.
    EXPECT_EQ(files.starts.at(0).parameters, "");  // the lone blank means none
  }
  {
    Fixture f;
    TestFiles files;
    files.processEnds = false;  // the updating program never ends: nothing changes
    EXPECT_EQ(RunRestart(files, "42 L \"" + (f.app / "a.exe").string() + "\" \" \" \"" + f.temp.string() + "\" a.exe"),
              kExitStillRunning);
    EXPECT_EQ(f.State(), "old");
    EXPECT_TRUE(files.starts.empty());
    EXPECT_EQ(files.messages, std::vector<std::string>{texts::kStillRunning});
  }
  {
    TestFiles files;
    // Only two words: refused before any wait or file access.
    EXPECT_EQ(RunRestart(files, "L C:\\a.exe"), kExitBadCommandLine);
    EXPECT_EQ(files.messages, std::vector<std::string>{texts::kBadCommandLine});
    EXPECT_TRUE(files.starts.empty());
  }
}

TEST(RestartRun, ASignedUpdatesComponentsMustMatchTheirDigests) {
  const auto run = [](const std::map<std::string, std::string>& digests) {
    Fixture f;
    TestFiles files;
    RestartSettings settings;
    settings.componentDigests = digests;
    const int code = RunRestart(files, "42 L \"" + (f.app / "a.exe").string() + "\" \" \" \"" + f.temp.string() +
                                           "\" a.exe;b.dll;c.dat", settings);
    return std::make_pair(code, f.State());
  };
  // The digests of the fixture's new contents.
  const std::string a = lf::DigestHex(lf::Sha256Of("new a")), b = lf::DigestHex(lf::Sha256Of("new b")),
                    c = lf::DigestHex(lf::Sha256Of("new c"));
  // "B.DLL" matches b.dll because the lookup ignores case.
  EXPECT_EQ(run({{"a.exe", a}, {"B.DLL", b}, {"c.dat", c}}), std::make_pair(int{kExitNewStarted}, std::string("new")));
  // One file that is not what the update named, or one without a digest: nothing is replaced.
  EXPECT_EQ(run({{"a.exe", a}, {"b.dll", c}, {"c.dat", c}}), std::make_pair(int{kExitOldStarted}, std::string("old")));
  // b.dll is not listed, so its expected digest is empty and it is refused.
  EXPECT_EQ(run({{"a.exe", a}, {"c.dat", c}}), std::make_pair(int{kExitOldStarted}, std::string("old")));
}

TEST(RestartRun, FolderOfTheApplication) {
  EXPECT_EQ(FolderOf("C:\\LF\\a.exe"), "C:\\LF");
  EXPECT_EQ(FolderOf("C:\\a.exe"), "C:\\");
  EXPECT_EQ(FolderOf("/opt/lf/a"), "/opt/lf");
  EXPECT_EQ(FolderOf("a.exe"), ".");
}

}  // namespace
