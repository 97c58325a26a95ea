// The engine component: defaults, the status channel and the update log, prefixes.
#include <gtest/gtest.h>


#include "common/text.h"
#include "engine/paths.h"
#include "engine/platform.h"
#include "engine/status.h"
#include "engine/update_engine.h"
#include "engine_test_support.h"
#include "scripted_ui.h"

namespace lf {
namespace {

// The text with every digit written as 9, to compare lines that hold a time stamp.
std::string Shape(std::string s) {
  // Every digit becomes 9, so "a1b23" becomes "a9b99". Lines with different times then compare
  // equal.
  for (char& c : s)
    if (c >= '0' && c <= '9') c = '9';
  return s;
}

TEST(UpdateEngine, NewComponentHasItsDefaults) {
  TUpdateEngine e;
  EXPECT_EQ(e.UpdateType, httpUpdate);
  EXPECT_TRUE(e.UseWinTempDir);
  EXPECT_EQ(e.Port, 21);
  EXPECT_EQ(e.LogFileName(), "UPDATE.LOG");
  EXPECT_EQ(e.Agent, "UpdateEngine");
  EXPECT_FALSE(e.PostUpdateInfo.Enabled);
  EXPECT_EQ(e.DateFormat, "dd/mm/yyyy");
  EXPECT_EQ(e.DateSeparator, '/');
  EXPECT_EQ(e.TimeFormat, "hh:nn");
  EXPECT_EQ(e.TimeSeparator, ':');
  EXPECT_EQ(e.TempDirectory, ".");
  EXPECT_EQ(e.Authenticate, waNever);
  EXPECT_EQ(e.VersionCheck, vcUpdateOnly);
  EXPECT_EQ(e.UpdateUpdate, wuuPromptOnce);
  EXPECT_EQ(e.UpdateConnect, wucNoConnect);
  EXPECT_FALSE(e.SignatureCheck);
  // A signature value exists by default even though SignatureCheck is off.
  EXPECT_FALSE(e.Signature.empty());
  EXPECT_EQ(e.LastURLEntry.RegRoot, lurLOCALUSER);
  EXPECT_FALSE(e.AppNeedsRestart());
  EXPECT_EQ(e.FileList().Count(), 0);
}

TEST(UpdateEngine, VersionIsTheEnginesOwnAndIgnoresWrites) {
  TUpdateEngine e;
  // SetVersion is ignored: Version() returns the engine's fixed version whatever was written.
  e.SetVersion("9.9.9.9");
  EXPECT_EQ(e.Version(), "2.1.4.0");
}

TEST(UpdateEngine, CancelAndCustomProcess) {
  TUpdateEngine e;
  e.Cancel();
  EXPECT_TRUE(e.Cancelled());
  std::string seen;
  // CustomProcess passes its path to OnFileDownloaded. Without a handler it does nothing.
  e.CustomProcess("x");  // no handler: nothing happens
  e.OnFileDownloaded = [&](TUpdateEngine&, const std::string& f) { seen = f; };
  e.CustomProcess("C:\\t\\a.exe");
  EXPECT_EQ(seen, "C:\\t\\a.exe");
}

TEST(StatusTexts, TableHoldsTheTextsAndFormatsOneArgument) {
  EXPECT_EQ(StatusText(915), "Download : %s");
  EXPECT_EQ(StatusText(976), "System error : %s");
  EXPECT_EQ(StatusText(911), "Shutdown application to update executable files ?");
  // Codes with no text give an empty string rather than failing.
  EXPECT_EQ(StatusText(18), "");
  EXPECT_EQ(StatusText(924), "");
  // FormatStatus replaces one %s. A "%20" inside the argument is copied as is, and a text without
  // %s ignores the argument.
  EXPECT_EQ(FormatStatus(StatusText(915), "http://h/a%20b"), "Download : http://h/a%20b");
  EXPECT_EQ(FormatStatus(StatusText(918), "ignored"), "Checking for Internet connection");
}

class StatusLog : public ::testing::Test {
 protected:
  // The log file name belongs to the whole process, so it is saved here and restored after each
  // test. Otherwise one test's name would leak into later tests.
  void SetUp() override { saved_ = ProcessLogFileName(); }
  void TearDown() override { SetProcessLogFileName(saved_); }
  std::string saved_;
  test::TempDir dir_;
};

TEST_F(StatusLog, ReportsReachTheHandlerAndTheLogInTheLineShape) {
  TUpdateEngine e;
  const std::string log = dir_ / "upd.log";
  e.SetLogFileName(log);
  std::vector<std::string> seen;
  e.OnStatus = [&](TUpdateEngine&, const std::string& s, int status, int err) {
    seen.push_back(s + "|" + std::to_string(status) + "|" + std::to_string(err));
  };

  // With Logging off the handler still gets the report, but no log file is created.
  e.ReportStatus(915, "http://h.example/update.inf", 3, 0);  // Logging off: handler only
  EXPECT_FALSE(platform::FileExists(log));
  e.Logging = true;
  e.ReportStatus(915, "http://h.example/更新.inf", 3, 0);
  // Code 18 has no text, so the handler sees an empty message. The log line keeps its "[18] "
  // prefix followed by an empty text, which leaves two spaces.
  e.ReportStatus(18, "Exec: x.exe", 18, 0);
  // AddToLog writes the line as given, with no time stamp or code.
  e.AddToLog("Unable to delete file C:\\a.exe");

  EXPECT_EQ(seen, (std::vector<std::string>{"Download : http://h.example/update.inf|3|0",
                                            "Download : http://h.example/更新.inf|3|0", "|18|0"}));
  const std::string bytes = test::ReadFile(log);
  const std::string text = AnsiToUtf8(bytes);  // the log is in the ANSI code page
  const std::string d = std::string(1, platform::UserDateSeparator());
  const std::string t = std::string(1, platform::UserTimeSeparator());
  // The stamp uses the user's own date and time separators. After Shape, any real day and time has
  // this form.
  const std::string stamp = "99" + d + "99" + d + "9999 99" + t + "99" + t + "99";
  EXPECT_EQ(Shape(text), Shape(stamp + " : [915] Download : http://h.example/更新.inf (Status:3) (Error:0)\r\n" + stamp +
                               " : [18]  (Status:18) (Error:0)\r\nUnable to delete file C:\\a.exe\r\n"));
  // The non-ASCII name appears in the raw file in its ANSI encoding, not as UTF-8.
  EXPECT_NE(bytes.find(Utf8ToAnsi("更新")), std::string::npos);
}

TEST_F(StatusLog, LogFileNameIsSharedByEveryEngineInTheProcess) {
  TUpdateEngine first;
  TUpdateEngine second;
  first.Logging = true;
  first.SetLogFileName(dir_ / "first.log");
  // The second engine's SetLogFileName replaces the name for both engines, so the first engine's
  // report lands in second.log.
  second.SetLogFileName(dir_ / "second.log");
  first.ReportStatus(918, "", 3, 0);
  EXPECT_FALSE(platform::FileExists(dir_ / "first.log"));
  EXPECT_TRUE(platform::FileExists(dir_ / "second.log"));
}

TEST_F(StatusLog, LogPlaceFollowsTheName) {
  const std::string docs = platform::DocumentsDirectory();
  // A bare name goes into the Documents folder, or stays bare when there is none. Names with a
  // folder part or a drive letter are kept unchanged.
  EXPECT_EQ(LogFilePath("upd.log"), docs.empty() ? "upd.log" : AddBackslash(docs) + "upd.log");
  EXPECT_EQ(LogFilePath("logs\\upd.log"), "logs\\upd.log");
  EXPECT_EQ(LogFilePath("logs/upd.log"), "logs/upd.log");
  EXPECT_EQ(LogFilePath("C:upd.log"), "C:upd.log");
}

TEST_F(StatusLog, UnwritableLogRaisesAnInputOutputError) {
  TUpdateEngine e;
  e.Logging = true;
  // A folder stands where the log should be: it can be neither appended to nor created.
  ASSERT_TRUE(platform::CreateDirectory(dir_ / "taken.log"));
  e.SetLogFileName(dir_ / "taken.log");
  EXPECT_THROW(e.ReportStatus(918, "", 3, 0), EInOutError);
  EXPECT_THROW(e.AddToLog("x"), EInOutError);
  // With Logging off the log is never opened, so the same unusable path causes no exception.
  e.Logging = false;
  EXPECT_NO_THROW(e.ReportStatus(918, "", 3, 0));
}

TEST(UpdateEngineError, ReportsTheLastErrorAndShowsItOnlyWhenNobodyListens) {
  TUpdateEngine e;
  test::ScriptedUi ui;
  e.SetUserInterface(&ui);

  platform::SetLastError(0);
  // Error reports only a nonzero last error.
  e.Error();  // no error: nothing
  EXPECT_TRUE(ui.shown.empty());

  platform::SetLastError(12029);
  e.Error();
  EXPECT_EQ(ui.shown.size(), 1u);

  e.UpdateUpdate = wuuSilent;
  platform::SetLastError(12029);
  // wuuSilent suppresses the message box, so the count stays at one.
  e.Error();
  EXPECT_EQ(ui.shown.size(), 1u);

  e.UpdateUpdate = wuuPromptOnce;
  int reports = 0;
  int code = 0;
  e.OnStatus = [&](TUpdateEngine&, const std::string&, int status, int err) {
    ++reports;
    EXPECT_EQ(status, 1);
    code = err;
  };
  platform::SetLastError(12029);
  // With an OnStatus handler, the error goes to the handler as status 1 carrying the system code,
  // and no box is shown.
  e.Error();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(code, 12029);
  EXPECT_EQ(ui.shown.size(), 1u);
}

// An engine whose folders are fixed, to check the prefix table and its normalisation.
class FixedFolders : public TUpdateEngine {
 public:
  std::string app = "D:\\Prog\\";
  std::string docs;
  // APP and DOC are answered from the fields after NormalisePrefixValue. Every other prefix goes
  // to the engine's own table.
  void ConvertPrefix(const std::string& prefix, std::string& s) override {
    if (prefix == "APP") {
      s = NormalisePrefixValue(app);
    } else if (prefix == "DOC") {
      s = NormalisePrefixValue(docs);
    } else {
      TUpdateEngine::ConvertPrefix(prefix, s);
    }
  }
};

TEST(ResolvePrefixes, ExpandsThroughTheEventAndTheTable) {
  FixedFolders e;
  // "{app}" resolves like "{APP}", while an unknown name such as "{FOO}" is left in the text
  // untouched.
  EXPECT_EQ(e.ResolvePrefixes("{app}\\x.exe"), "D:\\Prog\\x.exe");
  EXPECT_EQ(e.ResolvePrefixes("{FOO}\\x.exe"), "{FOO}\\x.exe");
  EXPECT_EQ(e.ResolvePrefixes("{DOC}\\x"), ".\\x");  // no Documents folder: a lone period
  e.app = "D:\\";
  // A drive root as the value produces a ".\" segment after the root, as the expected path shows.
  EXPECT_EQ(e.ResolvePrefixes("{APP}\\x.exe"), "D:\\.\\x.exe");
  e.OnConvertPrefix = [](TUpdateEngine&, std::string& path) { path = "{APP}\\" + path; };
  // OnConvertPrefix runs before expansion. It prepends "{APP}\" to the path, and the table then
  // fills that prefix in.
  EXPECT_EQ(e.ResolvePrefixes("y.dll"), "D:\\.\\y.dll");
}

TEST(ResolvePrefixes, TempFolderFollowsItsSettings) {
  TUpdateEngine e;
  e.UseWinTempDir = false;
  // With the system temp folder off, WinTempDir uses TempDirectory, which defaults to ".", and
  // adds a trailing backslash. {TMP} expands to the same folder.
  EXPECT_EQ(e.WinTempDir(), ".\\");
  e.TempDirectory = "C:\\work";
  EXPECT_EQ(e.WinTempDir(), "C:\\work\\");
  EXPECT_EQ(e.ResolvePrefixes("{TMP}\\a"), "C:\\work\\a");
  e.UseWinTempDir = true;
  EXPECT_EQ(e.WinTempDir(), AddBackslash(platform::TempPath()));
}

TEST(Probes, AnswerWithoutFailing) {
  TUpdateEngine e;
  const std::string os = Shape(e.GetOSVersion());
  // os is already shaped, so a version like "10.0.19045" reads as 9s and dots. Any suffix starts
  // at "(".
  const std::string number = os.substr(0, os.find('('));
  EXPECT_TRUE(number.find_first_not_of("9.") == std::string::npos && number.find('.') != std::string::npos) << os;
  EXPECT_TRUE(os == number || os == number + "(Win 9)" || os == number + "(Vista)") << os;
  // The compiler that built this program, not a fixed code.
#ifdef __GNUC__
  EXPECT_NE(e.GetIDE().find(__VERSION__), std::string::npos) << e.GetIDE();
#endif
  // The installed-IDE text may hold only D, C and digits; an empty text also passes.
  EXPECT_EQ(e.GetInstalledIDEs().find_first_not_of("DC0123456789"), std::string::npos);
  (void)e.GetIEVersion();
}

}  // namespace
}  // namespace lf
