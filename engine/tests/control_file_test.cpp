// Reading the control file the way the engine takes each kind of value.
#include <gtest/gtest.h>

#include "common/text.h"
#include "engine/control_file.h"
#include "engine/datetime.h"
#include "engine/paths.h"
#include "engine/update_engine.h"
#include "engine_test_support.h"

namespace lf {
namespace {

// Builds a ControlFile from bytes in memory, without touching a file.
ControlFile Doc(const std::string& text) { return ControlFile::FromBytes(text); }

// Hexadecimal takes a "0x", "0X" or "$" prefix and may use all 32 bits, wrapping into the signed
// range: 0xFFFFFFFF gives -1. Decimal must fit in int32. Empty text, trailing letters, a bare
// prefix, a fraction or more than 32 bits all give the default. Leading spaces are skipped.
TEST(ControlFileInteger, ReadsDecimalAndHexadecimalWith32BitRules) {
  struct Case {
    const char* text;
    std::int32_t expected;  // the default (-7) when the text gives no number
  } cases[] = {
      {"1024", 1024},       {"0x400", 1024},      {"$400", 1024},          {"0X400", 1024},
      {"-12", -12},         {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
      {"2147483648", -7},   // decimal out of range: the default
      {"0xFFFFFFFF", -1},   {"$80000000", INT32_MIN}, {"0x6C8D9D41", 1821220161},
      {"0x100000000", -7},  // more than 32 bits
      {"", -7},             {"yes", -7},          {"12abc", -7},           {"0x", -7},
      {"1.5", -7},          {"  42", 42},
  };
  for (const auto& c : cases) {
    // Each case is a one-key section with CRLF line ends.
    const ControlFile cf = Doc(std::string("[s]\r\nk=") + c.text + "\r\n");
    EXPECT_EQ(cf.Integer("s", "k", -7), c.expected) << c.text;
  }
  // A key missing from the section also gives the default.
  EXPECT_EQ(Doc("[s]\r\n").Integer("s", "k", 5), 5);
}

// Flag reads an integer and is true only for exactly 1, falling back to the default when the value
// is absent or not a number. Presence ignores the value entirely. Message turns the two characters
// backslash and n into a CR.
TEST(ControlFileValueKinds, FlagsPresenceMessagesAndDefaults) {
  const ControlFile cf = Doc(
      "[file1]\r\nmandatory=yes\r\npreselect=0\r\nhidden=2\r\ncompressed=1\r\n"
      "[update]\r\nunconditional=0\r\n"
      "[action]\r\nmsg=first line\\nsecond line\r\n");
  EXPECT_FALSE(cf.Flag("file1", "mandatory", false));  // not a number: the default
  EXPECT_TRUE(cf.Flag("file2", "preselect", true));    // absent: the default
  EXPECT_FALSE(cf.Flag("file1", "preselect", true));
  EXPECT_FALSE(cf.Flag("file1", "hidden", false));     // only exactly 1 is on
  EXPECT_TRUE(cf.Flag("file1", "compressed", false));
  EXPECT_TRUE(cf.Presence("update", "unconditional"));  // "0" is present
  EXPECT_FALSE(cf.Presence("update", "date"));
  EXPECT_EQ(cf.Message("action", "msg"), "first line\rsecond line");
}

TEST(ControlFileSyntax, NamesIgnoreCaseQuotesGoAndLongValuesAreCut) {
  const std::string longValue(3000, 'x');
  // Section and key names match regardless of case. Spaces around '=' and the surrounding quotes
  // are trimmed from values.
  const ControlFile cf = Doc("[UPDATE]\r\nDate=23/05/2013\r\ndescr = \"quoted text\" \r\ndescr=second\r\nlong=" +
                             longValue + "\r\n");
  EXPECT_EQ(cf.Text("update", "date"), "23/05/2013");
  EXPECT_EQ(cf.Text("update", "descr"), "quoted text");  // and the first of two equal keys wins
  // The 3000-character value comes back as 2047 characters.
  EXPECT_EQ(cf.Text("update", "long").size(), 2047u);
}

// The ANSI (GBK), UTF-16LE with an FF FE mark and UTF-8 with a BOM forms must all decode to the
// same UTF-8 text.
TEST(ControlFileEncodings, AnsiAndUtf16FilesReadAlike) {
  test::TempDir dir;
  const std::string utf8 = "[update]\r\ndescr=岚峰教学云客户端\r\n";
  // GBK, as a control file written on Chinese Windows.
  test::WriteFile(dir / "ansi.inf", Utf8ToAnsi(utf8));
  // UTF-16 little-endian with a byte-order mark.
  std::string utf16 = "\xFF\xFE";
  // Low byte then high byte for each unit, which is little-endian order.
  for (char16_t u : Utf8ToUtf16(utf8)) {
    utf16 += static_cast<char>(u & 0xFF);
    utf16 += static_cast<char>(u >> 8);
  }
  test::WriteFile(dir / "wide.inf", utf16);
  test::WriteFile(dir / "utf8.inf", "\xEF\xBB\xBF" + utf8);
  for (const char* name : {"ansi.inf", "wide.inf", "utf8.inf"})
    EXPECT_EQ(ControlFile::Open(dir / name).Text("update", "descr"), "岚峰教学云客户端") << name;
  // A missing file reads as empty: every key gives its default.
  EXPECT_EQ(ControlFile::Open(dir / "missing.inf").Integer("files", "count", 0), 0);
}

// Each Open reads the file again, so a change between steps is seen, with nothing cached.
TEST(ControlFileEncodings, FileIsReadAgainForEachStep) {
  test::TempDir dir;
  const std::string path = dir / "update.inf";
  test::WriteFile(path, "[files]\r\ncount=1\r\n");
  EXPECT_EQ(ControlFile::Open(path).Integer("files", "count", 0), 1);
  test::WriteFile(path, "[files]\r\ncount=3\r\n");
  EXPECT_EQ(ControlFile::Open(path).Integer("files", "count", 0), 3);
}

// The arguments are the date, time, date format, date separator, time format and time separator. A
// bad date falls back to 1980-01-01 but keeps a valid time. A bad time gives midnight and keeps
// the date. Seconds are optional. Surrounding spaces are trimmed and single-digit fields are
// accepted, so " 1/2/2026 " with "9:05" gives 2026-02-01 09:05:00.
TEST(ParseUpdateDateTime, DatesAndTimesWithTheEngineFormats) {
  struct Case {
    const char* date;
    const char* time;
    const char* format;
    char dateSep;
    char timeSep;
    const char* expected;
  } cases[] = {
      {"23/05/2013", "14:30", "dd/mm/yyyy", '/', ':', "2013-05-23 14:30:00"},
      {"23/05/2013", "", "dd/mm/yyyy", '/', ':', "2013-05-23 00:00:00"},
      {"23/05/2013", "14:30:15", "dd/mm/yyyy", '/', ':', "2013-05-23 14:30:15"},
      {"23/05/2013", "25:99", "dd/mm/yyyy", '/', ':', "2013-05-23 00:00:00"},  // bad time ignored
      {"31/02/2013", "14:30", "dd/mm/yyyy", '/', ':', "1980-01-01 14:30:00"},  // bad date
      {"garbage", "", "dd/mm/yyyy", '/', ':', "1980-01-01 00:00:00"},
      {"2013-05-23", "14.30", "yyyy-mm-dd", '-', '.', "2013-05-23 14:30:00"},
      {"05/23/2013", "", "mm/dd/yyyy", '/', ':', "2013-05-23 00:00:00"},
      {"23/05/2013", "", "dd/mm/yyyy", '-', ':', "1980-01-01 00:00:00"},  // wrong separator
      {" 1/2/2026 ", "9:05", "dd/mm/yyyy", '/', ':', "2026-02-01 09:05:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatIsoDateTime(ParseUpdateDateTime(c.date, c.time, c.format, c.dateSep, "hh:nn", c.timeSep)),
              c.expected)
        << c.date << " " << c.time;
  }
}

// ReadFileEntry fills a TFileDescription from the section file<n>, which matches "[FILE2]" too.
// $400 gives 1024 and 0xFFFFFFFE gives -2. preselect=yes is not a number, so Preselect keeps its
// default of true. A missing section leaves every default: NewSize 0, NewCheckSum -1, TargetDir
// empty, the flags false except Preselect.
TEST(ReadFileEntry, FillsEveryPropertyWithItsKindAndDefault) {
  test::TempDir dir;
  const std::string path = dir / "update.inf";
  // Written on Chinese Windows: the ANSI code page.
  test::WriteFile(path, Utf8ToAnsi(
                  "[files]\r\ncount=3\r\n"
                  "[file1]\r\nurl=http://h.example/a.cab\r\nlocalversion={TMP}\\a.txt\r\nnewversion=2.1\r\n"
                  "newsize=$400\r\nnewchecksum=0xFFFFFFFE\r\ncustomversion=c1\r\ndate=01/12/2026\r\ntime=09:30\r\n"
                  "descr=皮肤\r\ntargetdir={FOO}\\skins\r\ncompressed=1\r\nfilesize=350000\r\nmandatory=1\r\n"
                  "preselect=yes\r\nhidden=1\r\n"
                  "[FILE2]\r\nURL=b.exe\r\n"));
  TUpdateEngine engine;
  const ControlFile cf = ControlFile::Open(path);
  TFileDescription a, b, c;
  engine.ReadFileEntry(cf, 1, a);
  engine.ReadFileEntry(cf, 2, b);
  engine.ReadFileEntry(cf, 3, c);  // no such section: defaults only
  EXPECT_EQ(a.URL, "http://h.example/a.cab");
  // {TMP} is replaced by the engine's temp folder, normalised the same way.
  EXPECT_EQ(a.LocalVersion, NormalisePrefixValue(engine.WinTempDir()) + "\\a.txt");
  EXPECT_EQ(a.NewVersion, "2.1");
  EXPECT_EQ(a.NewSize, 1024);
  EXPECT_EQ(a.NewCheckSum, -2);
  EXPECT_EQ(a.NewCustomVer, "c1");
  EXPECT_EQ(a.NewDate, "01/12/2026");
  EXPECT_EQ(a.NewTime, "09:30");
  EXPECT_EQ(a.Description, "皮肤");
  EXPECT_EQ(a.TargetDir, "{FOO}\\skins\\");  // unknown prefix left as written, backslash added
  EXPECT_TRUE(a.Compressed);
  EXPECT_EQ(a.FileSize, 350000);
  EXPECT_TRUE(a.Mandatory);
  EXPECT_TRUE(a.Preselect);
  EXPECT_TRUE(a.Hidden);
  EXPECT_EQ(b.URL, "b.exe");
  for (const TFileDescription* e : {&b, &c}) {
    EXPECT_EQ(e->NewSize, 0);
    EXPECT_EQ(e->NewCheckSum, -1);
    EXPECT_EQ(e->TargetDir, "");
    EXPECT_FALSE(e->Compressed || e->Mandatory || e->Hidden);
    EXPECT_TRUE(e->Preselect);
  }
  EXPECT_EQ(c.URL, "");
}

}  // namespace
}  // namespace lf
