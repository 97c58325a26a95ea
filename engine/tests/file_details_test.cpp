// The file list: reading the entries, the per-file comparison, keeping the entries to
// fetch, and the what's-new and licence texts with their dialogs.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "archive_test_support.h"
#include "engine/file_list.h"
#include "engine/platform.h"
#include "engine/update_engine.h"
#include "engine/update_routines.h"
#include "lists_test_support.h"

namespace lf {
namespace {

using test::ListsEngine;
using test::WriteFile;

// Replaces every occurrence. Moving at past the inserted text keeps a replacement that contains
// from from being matched again. For example, "a{L}b{L}" with "/p" gives "a/pb/p".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// ---- IsFileNewer -----------------------------------------------------------------------

struct NewerCase {
  const char* name;
  const char* newVersion;
  const char* local;  // a key of the fixture's files, or "" for no local file
  // 0 for newSize and -1 for newCheckSum are the values the cases use when no size or checksum is
  // given.
  int newSize;
  int newCheckSum;
  // The two modes differ for missing files, empty files and unreadable versions, as the table
  // shows case by case.
  TUpdateEngineVersionCheck check;
  bool crc;
  bool expected;
  const char* report;      // the 944 text, {L} standing for the local path; "" for none
  const char* localAfter;  // what the LocalFile variable holds afterwards, {L} unchanged
  const char* newAfter;    // what the NewVersion variable holds afterwards
};

class IsFileNewerTable : public ::testing::Test {
 protected:
  // abc.bin holds three bytes, empty.bin holds none, and missing.dll is only named, never written.
  void SetUp() override {
    files_["abc"] = dir_ / "abc.bin";  // byte sum 293, CRC 1821220161
    files_["empty"] = dir_ / "empty.bin";
    files_["missing"] = dir_ / "missing.dll";
    WriteFile(files_["abc"], "abc");
    WriteFile(files_["empty"], "");
  }

  // Each case gets a fresh interface and engine. IsFileNewer takes the version and the local path
  // by reference, so the case checks what both hold afterwards, besides the result and the report
  // list.
  void Run(const std::vector<NewerCase>& cases) {
    for (const NewerCase& c : cases) {
      SCOPED_TRACE(c.name);
      test::ScriptedUi ui;
      ListsEngine e(ui);
      e.VersionCheck = c.check;
      e.UseCRC32 = c.crc;
      // An empty local key gives an empty path, which is the "no local file named" case.
      const std::string path = *c.local ? files_.at(c.local) : std::string();
      std::string newVersion = c.newVersion;
      std::string local = path;
      EXPECT_EQ(e.IsFileNewer(newVersion, local, c.newSize, c.newCheckSum), c.expected);
      const std::vector<std::string> expectedReports =
          *c.report ? std::vector<std::string>{"Version check : " + Replace(c.report, "{L}", path) + " (3,0)"}
                    : std::vector<std::string>{};
      EXPECT_EQ(e.Reports(), expectedReports);
      EXPECT_EQ(local, Replace(c.localAfter, "{L}", path));
      EXPECT_EQ(newVersion, c.newAfter);
    }
  }

  test::TempDir dir_;
  std::map<std::string, std::string> files_;
};

TEST_F(IsFileNewerTable, TestsRunInOrderAndTheFirstThatDecidesEndsIt) {
  // The order of the tests is traced in "checksum before size". Its size 3 matches abc.bin but its
  // checksum 5 differs, and it returns true with only the checksum report, so the checksum ran
  // first.
  const std::vector<NewerCase> cases = {
      {"nothing to compare", "", "abc", 0, -1, vcUpdateOnly, false, true, "", "{L}", ""},
      {"no local file named", "2.0", "", 0, -1, vcUpdateOnly, false, true, "", "", "2.0"},
      {"missing under vcAlways", "2.0", "missing", 7, 5, vcAlways, false, true, "", "{L}", "2.0"},
      {"missing, version test", "2.0", "missing", 0, -1, vcUpdateOnly, false, false,
       "Version compare of {L}:65535.65535.65535.65535 with 2.0:2.0.0.0", "{L}", "2.0"},
      {"missing, size test", "", "missing", 3, -1, vcUpdateOnly, false, false, "", "{L}", ""},
      {"missing, checksum test", "", "missing", 0, 5, vcUpdateOnly, false, true, "Checksum compare of {L}:-1:5", "{L}",
       ""},
      {"missing, CRC test", "", "missing", 0, 5, vcUpdateOnly, true, true, "Checksum compare of {L}:0:5", "{L}", ""},
      {"byte sum equal", "", "abc", 0, 293, vcUpdateOnly, false, false, "Checksum compare of {L}:293:293", "{L}", ""},
      {"CRC equal", "", "abc", 0, 1821220161, vcUpdateOnly, true, false,
       "Checksum compare of {L}:1821220161:1821220161", "{L}", ""},
      {"byte sum compared as CRC", "", "abc", 0, 293, vcUpdateOnly, true, true,
       "Checksum compare of {L}:1821220161:293", "{L}", ""},
      {"checksum before size", "9.9", "abc", 3, 5, vcUpdateOnly, false, true, "Checksum compare of {L}:293:5", "{L}",
       "9.9"},
      {"size equal", "9.9", "abc", 3, -1, vcUpdateOnly, false, false, "", "{L}", "9.9"},
      {"size differs", "", "abc", 4, -1, vcUpdateOnly, false, true, "", "{L}", ""},
      {"empty file, size test, update only", "", "empty", 4, -1, vcUpdateOnly, false, false, "", "{L}", ""},
      {"empty file, size test, always", "", "empty", 4, -1, vcAlways, false, true, "", "{L}", ""},
      {"no version resource, update only", "1.0", "abc", 0, -1, vcUpdateOnly, false, false,
       "Version compare of {L}:65535.65535.65535.65535 with 1.0:1.0.0.0", "{L}", "1.0"},
      // A missing local version (-1) ranks below every version under vcAlways.
      {"no version resource, always", "1.0", "abc", 0, -1, vcAlways, false, true,
       "Version compare of {L}:65535.65535.65535.65535 with 1.0:1.0.0.0", "65535.65535.65535.65535", "1.0.0.0"},
      {"new version unreadable", "new", "abc", 0, -1, vcAlways, false, false,
       "Version compare of {L}:65535.65535.65535.65535 with new:65535.65535.65535.65535", "{L}", "new"},
  };
  Run(cases);
}

// A resource-only library carrying FILEVERSION 2,1,4,0, built with the MinGW-w64 tools.
class IsFileNewerVersions : public IsFileNewerTable {
 protected:
  // Runs once for the suite. Any failure stores a reason in skip_ instead of failing, and each
  // test's SetUp then skips with that reason.
  static void SetUpTestSuite() {
    if (!archive_test::CanRunFixtureTools()) {
      skip_ = "the MinGW-w64 tools cannot be started from this build";
      return;
    }
    folder_ = std::make_unique<archive_test::ScratchFolder>();
    archive_test::WriteBytes(folder_->path() / "entry.c",
                             "int __stdcall DllMainCRTStartup(void* m, unsigned r, void* p) {\n"
                             "  (void)m; (void)r; (void)p;\n  return 1;\n}\n");
    archive_test::WriteBytes(folder_->path() / "v.rc",
                             "#include <winver.h>\n1 VERSIONINFO\n FILEVERSION 2,1,4,0\n"
                             " PRODUCTVERSION 9,9,9,9\nBEGIN\nEND\n");
    if (!archive_test::RunShellIn(folder_->path(),
                                  "x86_64-w64-mingw32-windres -O coff -o v.o v.rc && "
                                  "x86_64-w64-mingw32-gcc -shared -nostdlib -o v2140.dll entry.c v.o")) {
      skip_ = "x86_64-w64-mingw32-windres and -gcc could not build the fixture";
    }
  }
  static void TearDownTestSuite() { folder_.reset(); }
  // The skip is checked before the base SetUp, so nothing is written for a skipped test. The built
  // library is then added to the base's files as "pe".
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    IsFileNewerTable::SetUp();
    files_["pe"] = (*folder_) / "v2140.dll";
  }

  // static inline lets the suite setup and every test share the folder and the skip reason.
  static inline std::unique_ptr<archive_test::ScratchFolder> folder_;
  static inline std::string skip_;
};

TEST_F(IsFileNewerVersions, ComparesTheFileVersionAndLeavesDottedVersionsBehind) {
  const std::vector<NewerCase> cases = {
      {"equal with fewer parts", "2.1.4", "pe", 0, -1, vcUpdateOnly, false, false,
       "Version compare of {L}:2.1.4.0 with 2.1.4:2.1.4.0", "2.1.4.0", "2.1.4.0"},
      {"newer", "2.1.5", "pe", 0, -1, vcUpdateOnly, false, true, "Version compare of {L}:2.1.4.0 with 2.1.5:2.1.5.0",
       "2.1.4.0", "2.1.5.0"},
      {"older, comma separated", "2,0,9,9", "pe", 0, -1, vcAlways, false, false,
       "Version compare of {L}:2.1.4.0 with 2,0,9,9:2.0.9.9", "2.1.4.0", "2.0.9.9"},
      {"size decides before the version", "9.0", "pe", 1, -1, vcUpdateOnly, false, true, "", "{L}", "9.0"},
  };
  Run(cases);
}

// ---- GetFileDetails and ProcessFileDetails --------------------------------------------------

class FileListTest : public ::testing::Test {
 protected:
  FileListTest() : e_(ui_) {}
  // Makes text the engine's control file, stored as update.inf in the test folder.
  void Control(const std::string& text) { e_.UseControlFile(dir_ / "update.inf", text); }
  // The descriptions of the entries still in the list, in order. This is how the tests see which
  // entries were dropped.
  std::vector<std::string> Remaining() const {
    std::vector<std::string> names;
    for (int i = 0; i < e_.FileList().Count(); ++i) names.push_back(e_.FileList()[i].Description);
    return names;
  }
  // Sets a file's last-write time to a control-file date and time, moved by `seconds`.
  void Touch(const std::string& path, const char* date, const char* time, int seconds) {
    WriteFile(path, "x");
    // The control file's date is day/month/year with an hh:mm time, as "23/05/2013" and "14:30".
    // seconds shifts the stamp, so -60 makes older.dll one minute older than the date.
    const std::int64_t at = LocalDateTimeToUnix(e_.ParseUpdateDateTime(date, time)) + seconds;
    ASSERT_TRUE(platform::SetFileWriteTime(path, at));
  }

  test::TempDir dir_;
  test::ScriptedUi ui_;
  ListsEngine e_;
};

// count=-2 is returned as the result but creates no entries. A count far above the limit is cut to
// kMaxFileEntries.
TEST_F(FileListTest, GetFileDetailsReadsOneEntryPerNumberUpToTheCount) {
  const struct {
    const char* files;
    int result;
    int entries;
  } cases[] = {
      {"", 0, 0}, {"[files]\ncount=0\n", 0, 0}, {"[files]\ncount=-2\n", -2, 0}, {"[files]\ncount=3\n", 3, 3},
      {"[files]\ncount=0x7fffffff\n", kMaxFileEntries, kMaxFileEntries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    ui_.shown.clear();
    // A stale entry is added first. The Count check shows that GetFileDetails clears it before
    // reading.
    e_.FileList().Add();  // whatever was there goes first
    // Only file1 and file3 have sections. file2 is read from a missing section, and the entries
    // read are fixed by count alone.
    Control(std::string(c.files) + "[file1]\nurl=http://h/a.dll\ndescr=A\n[file3]\ndescr=C\nmandatory=1\n");
    EXPECT_EQ(e_.GetFileDetails(), c.result);
    ASSERT_EQ(e_.FileList().Count(), c.entries);
    // The instruction report appears once whenever at least one entry is read.
    EXPECT_EQ(e_.Reports(), c.entries > 0 ? std::vector<std::string>{"Found file update instruction (3,0)"}
                                          : std::vector<std::string>{});
    if (c.entries == 3) {
      EXPECT_EQ(e_.FileList()[0].URL, "http://h/a.dll");
      EXPECT_EQ(Remaining(), (std::vector<std::string>{"A", "", "C"}));
      EXPECT_EQ(e_.FileList()[1].NewCheckSum, -1);  // a missing section gives defaults
      EXPECT_TRUE(e_.FileList()[2].Mandatory);
    }
  }
}

TEST_F(FileListTest, ProcessFileDetailsKeepsOnlyWhatIsOutOfDate) {
  const std::string abc = dir_ / "abc.bin";
  WriteFile(abc, "abc");
  const std::string same = dir_ / "same.dll";
  const std::string older = dir_ / "older.dll";
  Touch(same, "23/05/2013", "14:30", 0);
  Touch(older, "23/05/2013", "14:30", -60);
  Control("[files]\ncount=7\n"
          "[file1]\nurl=u1\ndescr=no local file\nnewversion=1.0\n"
          "[file2]\nurl=u2\ndescr=nothing to compare\nlocalversion=" + abc + "\n"
          "[file3]\nurl=u3\ndescr=checksum equal\nlocalversion=" + abc + "\nnewchecksum=293\n"
          "[file4]\nurl=u4\ndescr=size differs\nlocalversion=" + abc + "\nnewsize=4\n"
          // Date entries: a checksum that would fetch the file is never looked at.
          "[file5]\nurl=u5\ndescr=as new as the date\nlocalversion=" + same +
          "\ndate=23/05/2013\ntime=14:30\nnewchecksum=5\n"
          "[file6]\nurl=u6\ndescr=older than the date\nlocalversion=" + older + "\ndate=23/05/2013\ntime=14:30\n"
          "[file7]\nurl=u7\ndescr=missing, dated\nlocalversion=" + (dir_ / "gone.dll") + "\ndate=01/01/2000\n");
  ASSERT_EQ(e_.GetFileDetails(), 7);
  ui_.shown.clear();

  // u3's byte sum equals 293, so it is dropped with "No new version found". u5 matches its date
  // and is dropped without its checksum 5 being compared. u6 is older and u7's file is missing, so
  // both are kept.
  EXPECT_EQ(e_.ProcessFileDetails(), 0);
  EXPECT_EQ(Remaining(), (std::vector<std::string>{"no local file", "nothing to compare", "size differs",
                                                   "older than the date", "missing, dated"}));
  const std::vector<std::string> reports = e_.Reports();
  ASSERT_EQ(reports.size(), 9u);  // seven entries, one checksum compare, one drop
  EXPECT_EQ(reports[0], "Processing file : u1[,nv=1.0,nd=,ns=0,nc=-1] (0,0)");
  EXPECT_EQ(reports[2], "Processing file : u3[" + abc + ",nv=,nd=,ns=0,nc=293] (0,0)");
  EXPECT_EQ(reports[3], "Version check : Checksum compare of " + abc + ":293:293 (3,0)");
  EXPECT_EQ(reports[4], "No new version found (0,0)");
  // The bracket lists the local path, nv, nd, ns and nc in that order, as read from the entry.
  EXPECT_EQ(reports[6], "Processing file : u5[" + same + ",nv=,nd=23/05/2013,ns=0,nc=5] (0,0)");

  // Nothing left to fetch.
  Control("[files]\ncount=1\n[file1]\nlocalversion=" + abc + "\nnewsize=3\n");
  ASSERT_EQ(e_.GetFileDetails(), 1);
  EXPECT_EQ(e_.ProcessFileDetails(), -1);
  EXPECT_EQ(e_.FileList().Count(), 0);
}

TEST_F(FileListTest, FileVersionCheckSeesOnlyNewerEntriesWithACustomVersion) {
  const std::string abc = dir_ / "abc.bin";
  WriteFile(abc, "abc");
  // Only entries the size test finds newer and that carry a customversion reach the handler: A and
  // D. D has no local file, so lv arrives empty. B's size matches and C has no customversion.
  Control("[files]\ncount=4\n"
          "[file1]\ndescr=A\ncustomversion=c1\nlocalversion=" + abc + "\nnewsize=4\n"
          "[file2]\ndescr=B\ncustomversion=c2\nlocalversion=" + abc + "\nnewsize=3\n"
          "[file3]\ndescr=C\nlocalversion=" + abc + "\nnewsize=4\n"
          "[file4]\ndescr=D\ncustomversion=c4\n");
  ASSERT_EQ(e_.GetFileDetails(), 4);
  std::vector<std::string> calls;
  e_.OnFileVersionCheck = [&](TUpdateEngine&, const std::string& nv, const std::string& lv, bool& isNew) {
    calls.push_back(nv + "|" + lv + "|" + (isNew ? "new" : "old"));
    // isNew arrives true each time. Setting it false for c1 drops A.
    if (nv == "c1") isNew = false;
  };
  EXPECT_EQ(e_.ProcessFileDetails(), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"c1|" + abc + "|new", "c4||new"}));
  EXPECT_EQ(Remaining(), (std::vector<std::string>{"C", "D"}));
}

// The handler gets one line per entry, each its Description, and an emptied line drops that entry.
// Mandatory B stays even when emptied, and a line holding one space still keeps C.
TEST_F(FileListTest, GetFileListHandlerDropsEntriesByEmptyingTheirLines) {
  using Edit = std::function<void(TStringList&)>;
  const struct {
    const char* name;
    Edit edit;
    std::vector<std::string> remaining;
    int result;
  } cases[] = {
      {"lines left as they are", [](TStringList&) {}, {"A", "B", "C", "D"}, 0},
      {"mandatory line emptied too", [](TStringList& l) { l[1] = l[2] = ""; }, {"A", "B", "D"}, 0},
      {"every line emptied", [](TStringList& l) { l.assign(l.size(), ""); }, {"B"}, 0},
      {"only a blank kept", [](TStringList& l) { l = {"", "", " ", ""}; }, {"B", "C"}, 0},
      // A handler that adds or removes lines leaves every entry in the list.
      {"lines dropped", [](TStringList& l) { l = {""}; }, {"A", "B", "C", "D"}, 0},
      {"lines added", [](TStringList& l) { l = {"", "", "", "x", "", ""}; }, {"A", "B", "C", "D"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The control file is reloaded for each case so every case starts from the same four entries.
    Control("[files]\ncount=4\n[file1]\ndescr=A\n[file2]\ndescr=B\nmandatory=1\n[file3]\ndescr=C\n[file4]\ndescr=D\n");
    ASSERT_EQ(e_.GetFileDetails(), 4);
    TStringList seen;
    e_.OnGetFileList = [&](TUpdateEngine&, TStringList& lines) {
      seen = lines;
      c.edit(lines);
    };
    EXPECT_EQ(e_.ProcessFileDetails(), c.result);
    EXPECT_EQ(seen, (TStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(Remaining(), c.remaining);
  }
  // ...and the host hears of it.
  Control("[files]\ncount=2\n[file1]\ndescr=A\n[file2]\ndescr=B\n");
  ASSERT_EQ(e_.GetFileDetails(), 2);
  std::vector<std::string> notes;
  e_.OnStatus = [&](TUpdateEngine&, const std::string& text, int, int) { notes.push_back(text); };
  e_.OnGetFileList = [](TUpdateEngine&, TStringList& lines) { lines.pop_back(); };
  EXPECT_EQ(e_.ProcessFileDetails(), 0);
  EXPECT_EQ(notes.back(), "File list handler changed the number of lines from 2 to 1; every entry is kept");
  // The status handler captures notes by reference, so it is cleared before later calls can reach
  // it.
  e_.OnStatus = nullptr;
  // A list the handler empties of every entry that may go leaves nothing to fetch.
  Control("[files]\ncount=2\n[file1]\ndescr=A\n[file2]\ndescr=B\n");
  ASSERT_EQ(e_.GetFileDetails(), 2);
  e_.OnGetFileList = [](TUpdateEngine&, TStringList& lines) { lines.assign(lines.size(), ""); };
  // Neither entry is mandatory, so emptying both lines leaves no entry and the result is -1.
  EXPECT_EQ(e_.ProcessFileDetails(), -1);
}

// ---- What's new and the licence ------------------------------------------------------------

TEST(IsRTFStream, LooksAtTheFirstFiveBytesAndRewinds) {
  const struct {
    const char* data;
    bool rtf;
  } cases[] = {{"{\\rtf1\\ansi x}", true}, {"{\\RtF", true}, {"{\\rt", false}, {" {\\rtf1", false}, {"", false},
               {"plain text", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    // The stream starts at position 3. IsRTFStream still checks from the start, ignoring case as
    // "{\\RtF" passes, and puts Position back to 0. Four bytes such as "{\\rt" are too few.
    TMemoryStream stream{c.data, 3};
    EXPECT_EQ(IsRTFStream(stream), c.rtf);
    EXPECT_EQ(stream.Position, 0u);
  }
}

class TextsTest : public FileListTest {
 protected:
  // temp_ is built after the base's dir_, so the temp path can point into it.
  TextsTest() : temp_(dir_ / "tmp") {}
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "tmp");
    e_.UpdateType = fileUpdate;
    e_.UpdateUpdate = wuuSilent;
  }
  test::ScopedTempPath temp_;
};

TEST_F(TextsTest, TextsComeFromTheLanguageSectionAndTheBeforeDownloadHandler) {
  const std::string en = dir_ / "en.txt";
  const std::string mirror = dir_ / "mirror.txt";
  const std::string eula = dir_ / "eula.txt";
  WriteFile(en, "english");
  WriteFile(mirror, "first\r\nsecond");
  // The licence starts with a UTF-8 byte order mark. The line list drops it, while the stream
  // keeps the raw bytes.
  WriteFile(eula, "\xEF\xBB\xBFlicence\xE2\x9C\x93");
  e_.LanguageID = "EN";
  // LanguageID EN makes the engine use whatsnewEN over plain whatsnew. other.txt does not exist
  // and is never fetched.
  Control("[whatsnew]\nfile=" + (dir_ / "other.txt") + "\n[whatsnewEN]\nfile=" + en + "\n[eulaEN]\nfile=" + eula +
          "\n");

  auto stream = e_.GetWhatsNewStream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Data, "english");

  std::vector<std::string> calls;
  // The handler is set only after the stream was read. GetWhatsNew then calls it with index 0 and
  // the file path as both description and URL, and the redirect makes the text come from
  // mirror.txt, split at "\r\n".
  e_.OnBeforeFileDownload = [&](TUpdateEngine&, int idx, const std::string& descr, std::string& url) {
    calls.push_back(std::to_string(idx) + "|" + descr + "|" + url);
    url = mirror;
  };
  auto lines = e_.GetWhatsNew();
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (TStringList{"first", "second"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"0|" + en + "|" + en}));

  auto licence = e_.GetEULA();
  ASSERT_TRUE(licence);
  EXPECT_EQ(*licence, (TStringList{"licence\xE2\x9C\x93"}));
  auto licenceStream = e_.GetEULAStream();
  ASSERT_TRUE(licenceStream);
  EXPECT_EQ(licenceStream->Data, "\xEF\xBB\xBFlicence\xE2\x9C\x93");
  EXPECT_EQ(calls.size(), 1u);  // the licence is fetched without asking the handler

  const std::vector<std::string> reports = e_.Reports();
  // Each of the two what's-new calls and the two licence calls reports its instruction once, so
  // each text is counted twice.
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "Found whatsnew instruction (12,0)"), 2);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "Found license agreement instruction (13,0)"), 2);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "tmp"));  // fetched copies are gone
}

TEST_F(TextsTest, NoTextWhenNoneIsConfiguredOrItCannotBeFetched) {
  // A section with only a caption names no file, so no text is returned and nothing is reported.
  Control("[whatsnew]\ncaption=x\n");
  EXPECT_FALSE(e_.GetWhatsNew());
  EXPECT_FALSE(e_.GetWhatsNewStream());
  EXPECT_FALSE(e_.GetEULA());
  EXPECT_FALSE(e_.GetEULAStream());
  EXPECT_TRUE(e_.Reports().empty());

  // A named file that cannot be fetched gives no text either.
  Control("[whatsnew]\nfile=" + (dir_ / "absent.txt") + "\n[eula]\nfile=" + (dir_ / "absent.txt") + "\n");
  EXPECT_FALSE(e_.GetWhatsNewStream());
  EXPECT_FALSE(e_.GetEULA());
}

TEST_F(FileListTest, ShowTextsAskTheHandlerForPlainTextAndTheDialogOtherwise) {
  Control("");
  // For plain text the handler decides alone: res 1 gives 0, while 0 for what's new and 2 for the
  // licence give -1. Rich text goes to the dialog, marked "(rtf)", whatever the handler says.
  // Without a handler the dialog decides and shows the text without its byte order mark.
  const struct {
    const char* name;
    bool eula;
    bool handler;
    int handlerRes;
    const char* data;
    bool uiAccepts;
    int result;
    const char* shown;  // what the user interface showed; "" for nothing
  } cases[] = {
      {"what's new, handler keeps Res", false, true, 1, "a\r\nb", false, 0, ""},
      {"what's new, handler refuses", false, true, 0, "a", true, -1, ""},
      {"what's new, handler, rich text", false, true, 1, "{\\rtf1 x}", true, 0, "whatsnew(rtf): {\\rtf1 x}"},
      {"what's new, dialog accepted", false, false, 1, "a\r\nb", true, 0, "whatsnew: a\r\nb"},
      {"what's new, dialog refused", false, false, 1, "a", false, -1, "whatsnew: a"},
      {"licence, handler keeps Res", true, true, 1, "a", false, 0, ""},
      {"licence, handler refuses", true, true, 2, "a", true, -1, ""},
      {"licence, handler, rich text", true, true, 1, "{\\RTF x}", false, -1, "eula(rtf): {\\RTF x}"},
      {"licence, accepted", true, false, 1, "a", true, 0, "eula: a"},
      {"licence, not accepted", true, false, 1, "\xEF\xBB\xBF\xE4\xB8\xAD", false, -1, "eula: \xE4\xB8\xAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.shown.clear();
    ui_.acceptWhatsNew = ui_.acceptEula = c.uiAccepts;
    TStringList given;
    TUpdateEngineTextDownloaded handler;
    if (c.handler) {
      handler = [&](TUpdateEngine&, TStringList& text, int& res) {
        given = text;
        EXPECT_EQ(res, 1);
        res = c.handlerRes;
      };
    }
    // One handler is installed per case and the other is cleared, so the previous case's handler
    // cannot answer.
    e_.OnDownloadedWhatsNew = c.eula ? nullptr : handler;
    e_.OnDownloadedEULA = c.eula ? handler : nullptr;
    TMemoryStream stream{c.data, 0};
    EXPECT_EQ(c.eula ? e_.ShowEULA(stream) : e_.ShowWhatsNew(stream), c.result);

    std::vector<std::string> expected;
    if (*c.shown) expected.push_back(c.shown);
    // Only a refused what's-new dialog adds a status line; a refused licence adds none.
    if (!c.eula && !c.handler && c.result == -1) expected.push_back("status: Whatsnew not accepted (14,0)");
    EXPECT_EQ(ui_.shown, expected);
    // Whenever the handler decided, it was given the text as lines.
    if (c.handler && !*c.shown) {
      EXPECT_FALSE(given.empty());
    }
  }
}

TEST_F(FileListTest, DialogLabelsComeFromTheControlFileOrTheirDefaults) {
  TMemoryStream stream{"x", 0};
  // Under LanguageID EN the whatsnewEN caption is not used and the defaults apply. The licence
  // caption default is empty.
  Control("[whatsnewEN]\ncaption=ignored\n");
  e_.LanguageID = "EN";
  e_.ShowWhatsNew(stream);
  EXPECT_EQ(ui_.lastLabels.caption, "What's new");
  EXPECT_EQ(ui_.lastLabels.okButton, "Ok");
  EXPECT_EQ(ui_.lastLabels.cancelButton, "Cancel");
  e_.ShowEULA(stream);
  EXPECT_EQ(ui_.lastLabels.caption, "");
  EXPECT_EQ(ui_.lastLabels.okButton, "Ok");
  EXPECT_EQ(ui_.lastLabels.accept, "I accept");
  EXPECT_EQ(ui_.lastLabels.notAccept, "I do not accept");

  // The plain sections supply every label, replacing each default.
  Control("[whatsnew]\ncaption=News\nokbtn=Yes\ncancelbtn=No\n"
          "[eula]\ncaption=Licence\nokbtn=Close\naccept=Agree\nnotaccept=Disagree\n");
  e_.ShowWhatsNew(stream);
  EXPECT_EQ(ui_.lastLabels.caption, "News");
  EXPECT_EQ(ui_.lastLabels.okButton, "Yes");
  EXPECT_EQ(ui_.lastLabels.cancelButton, "No");
  e_.ShowEULA(stream);
  EXPECT_EQ(ui_.lastLabels.caption, "Licence");
  EXPECT_EQ(ui_.lastLabels.okButton, "Close");
  EXPECT_EQ(ui_.lastLabels.accept, "Agree");
  EXPECT_EQ(ui_.lastLabels.notAccept, "Disagree");
}

}  // namespace
}  // namespace lf
