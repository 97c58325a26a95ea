#include "common/ini.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/text.h"

namespace lf {
namespace {

using Opt = std::optional<std::string>;

// UTF-16 bytes of a text, little- or big-endian, without byte-order mark.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string out;
  for (const char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

// Tests whose bytes are GBK need the ANSI code page 936 (set natively; under Wine it comes
// from the locale).
class IniGbk : public testing::Test {
 protected:
  void SetUp() override {
    SetAnsiCodePage(936);
    if (AnsiCodePage() != 936) GTEST_SKIP() << "needs the GBK code page (936)";
  }
};

// The reading rules, checked case by case against Wine's GetPrivateProfileStringW.
TEST(IniRead, WindowsReaderRules) {
  const IniDocument doc = IniDocument::Parse(
      "\xEF\xBB\xBF"
      "top=before\r\n"
      "[Update]\r\n"
      "q1=\"  a b  \"\r\n"
      "q2=\"\r\n"
      "q3='\r\n"
      "  k3  =  v3  \r\n"
      "k4\r\n"
      "q4=\"abc'\r\n"
      "q5=  'x y'  \r\n"
      "q6=\"a\"b\"\r\n"
      "q7=\"\"\r\n"
      "q8=\t\"t\"\t\r\n"
      "e1=x=y\r\n"
      "e2=\r\n"
      "e3=   \r\n"
      "\tk5\t=\tv5\r\n"
      "=emptykey\r\n"
      "a b=spacekey\r\n"
      ";c=comment\r\n"
      "  ; d=indented comment\r\n"
      "#h=hash\r\n"
      "wide=\xE3\x80\x80v\xE3\x80\x80\r\n"  // ideographic spaces are not blanks
      "Dup=first\r\n"
      "DUP=second\r\n"
      "[ spaced ]\r\n"
      "x=1\r\n"
      "[s3] trailing text\r\n"
      "x=3\r\n"
      "[s4\r\n"  // not a head: the next key stays in s3
      "z=4\r\n"
      "  [s5]  \r\n"
      "x=5\r\n"
      "[UPDATE]\r\n"
      "dup=third\r\n"
      "only2=here\r\n"
      "[cr]\rcrk=crv\r"
      "[lf]\nlfk=lfv\n"
      "[a]b]\r\n"
      "y=1\r\n"
      "[t]\r\n"
      "[x=1\r\n"
      "[]\r\n"
      "top=unreachable\r\n");
  struct Case {
    const char* section;
    const char* key;
    Opt value;
  };
  const Case cases[] = {
      {"update", "q1", "  a b  "},  // quotes removed, blanks inside them kept
      {"update", "q2", "\""},       // a lone quote is no pair
      {"update", "q3", "'"},
      {"update", "k3", "v3"},
      {"update", " k3 ", "v3"},
      {"update", "k4", std::nullopt},  // no "=": not a key
      {"update", "q4", "\"abc'"},      // quotes must match
      {"update", "q5", "x y"},
      {"update", "q6", "a\"b"},
      {"update", "q7", ""},
      {"update", "q8", "t"},
      {"update", "e1", "x=y"},
      {"update", "e2", ""},
      {"update", "e3", ""},
      {"update", "k5", "v5"},
      {"update", "", "emptykey"},
      {"update", "a b", "spacekey"},
      {"update", ";c", std::nullopt},
      {"update", "c", std::nullopt},
      {"update", "; d", std::nullopt},
      {"update", "#h", "hash"},  // only ";" starts a comment
      {"update", "wide", "\xE3\x80\x80v\xE3\x80\x80"},
      {"UPDATE", "dup", "first"},
      {"update", "only2", std::nullopt},  // only the first [update] is searched
      {"update", "top", std::nullopt},
      {"", "top", "before"},  // keys before the first head
      {"spaced", "x", "1"},
      {" spaced ", "x", "1"},
      {"s3", "x", "3"},
      {"s3", "z", "4"},
      {"s4", "z", std::nullopt},
      {"s5", "x", "5"},
      {"cr", "crk", "crv"},
      {"lf", "lfk", "lfv"},
      {"a]b", "y", "1"},
      {"a", "y", std::nullopt},
      {"t", "[x", "1"},
      {"missing", "x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(doc.Read(c.section, c.key), c.value) << "[" << c.section << "] " << c.key;

  EXPECT_EQ(doc.ReadString("update", "k3", "def"), "v3");
  EXPECT_EQ(doc.ReadString("update", "e2", "def"), "");  // present but empty: no default
  EXPECT_EQ(doc.ReadString("update", "nokey", " def "), " def ");
  EXPECT_EQ(doc.ReadString("nosection", "k3", "def"), "def");
}

TEST(IniRead, ValueIsCutTo2047Utf16Units) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string water = "\xE6\xB0\xB4";
  std::string waters;
  for (int i = 0; i < 2050; ++i) waters += water;
  struct Case {
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {std::string(2047, 'a'), std::string(2047, 'a')},
      {std::string(3000, 'a'), std::string(2047, 'a')},
      {"\"" + std::string(2100, 'b') + "\"", std::string(2047, 'b')},  // quotes go first
      {std::string(2046, 'c') + emoji, std::string(2046, 'c')},        // a pair is not split
      {waters, waters.substr(0, 2047 * water.size())},
  };
  for (const Case& c : cases) {
    const IniDocument doc = IniDocument::Parse("\xEF\xBB\xBF[s]\nk=" + c.value + "\n");
    EXPECT_EQ(doc.Read("s", "k"), c.expected) << c.value.size();
  }
}

TEST(IniRead, SectionsAndKeys) {
  const IniDocument doc = IniDocument::Parse(
      "lead=1\r\n[Files]\r\ncount=2\r\nCOUNT=3\r\nnoequals\r\n;x=1\r\n=e\r\nUrl=u\r\n"
      "[]\r\n[FILES]\r\nextra=1\r\n[file1]\r\n");
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"Files", "file1"}));
  EXPECT_EQ(doc.Keys("files"), (std::vector<std::string>{"count", "", "Url"}));
  EXPECT_EQ(doc.Keys(""), std::vector<std::string>{"lead"});
  EXPECT_TRUE(doc.Keys("file1").empty());
  EXPECT_TRUE(doc.Keys("nope").empty());
  EXPECT_TRUE(doc.SectionExists("FILE1"));
  EXPECT_FALSE(doc.SectionExists("file2"));
  EXPECT_FALSE(doc.SectionExists(""));
}

TEST(IniEncoding, ReadsAndEditsEachByteOrderMark) {
  const std::u16string before = u"[s]\r\nk=\u65E7\r\n";  // 旧
  const std::u16string after = u"[s]\r\nk=\u65B0\r\nn=\u6C34\r\n";  // 新, 水
  struct Case {
    const char* name;
    std::string input;
    TextEncoding encoding;
    std::string expected;
  };
  const Case cases[] = {
      {"utf-8", "\xEF\xBB\xBF" + Utf16ToUtf8(before), TextEncoding::Utf8Bom,
       "\xEF\xBB\xBF" + Utf16ToUtf8(after)},
      {"utf-16le", "\xFF\xFE" + Utf16Bytes(before, false), TextEncoding::Utf16LE,
       "\xFF\xFE" + Utf16Bytes(after, false)},
      {"utf-16be", "\xFE\xFF" + Utf16Bytes(before, true), TextEncoding::Utf16BE,
       "\xFE\xFF" + Utf16Bytes(after, true)},
  };
  for (const Case& c : cases) {
    IniDocument doc = IniDocument::Parse(c.input);
    EXPECT_EQ(doc.Encoding(), c.encoding) << c.name;
    EXPECT_EQ(doc.Read("s", "k"), "\xE6\x97\xA7") << c.name;
    EXPECT_EQ(doc.Serialize(), c.input) << c.name;
    doc.WriteString("s", "k", "\xE6\x96\xB0");
    doc.WriteString("s", "n", "\xE6\xB0\xB4");
    EXPECT_EQ(doc.Serialize(), c.expected) << c.name;
  }
}

TEST(IniEncoding, UntouchedBytesSurvive) {
  // LF line ends, a last line without one and a stray odd byte in UTF-16.
  const std::string utf16 = "\xFF\xFE" + Utf16Bytes(u"[s]\nk=v\n[t]\nx=1", false) + "Z";
  IniDocument doc = IniDocument::Parse(utf16);
  EXPECT_EQ(doc.Serialize(), utf16);
  EXPECT_EQ(doc.Read("t", "x"), "1");
  doc.WriteString("s", "k", "w");
  EXPECT_EQ(doc.Serialize(), "\xFF\xFE" + Utf16Bytes(u"[s]\nk=w\n[t]\nx=1", false) + "Z");

  // Malformed UTF-8 after a BOM reads as U+FFFD but is written back unchanged.
  const std::string utf8 = "\xEF\xBB\xBF[s]\r\nbad=\xFF\xC0\r\nk=v\r\n";
  doc = IniDocument::Parse(utf8);
  EXPECT_EQ(doc.Read("s", "bad"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(doc.Serialize(), utf8);
  doc.WriteString("s", "k", "w");
  EXPECT_EQ(doc.Serialize(), "\xEF\xBB\xBF[s]\r\nbad=\xFF\xC0\r\nk=w\r\n");
}

TEST_F(IniGbk, AnsiFilesAndEncodingChanges) {
  // Without a byte-order mark the bytes are ANSI: UTF-8 text is not recognised.
  IniDocument doc = IniDocument::Parse("[s]\r\nk=\xCB\xAE\r\nbad=\xFF\xFF\r\n[\x81\x5D\r\nj=1\r\n");
  EXPECT_EQ(doc.Encoding(), TextEncoding::Ansi);
  EXPECT_EQ(doc.Read("s", "k"), "\xE6\xB0\xB4");
  // "[乚" ends in the byte of "]" in GBK but is no section head.
  EXPECT_EQ(doc.Read("s", "j"), "1");
  doc.WriteString("s", "k", "\xE6\x96\xB0 \xE0\xB8\x81");  // 新 and a letter GBK lacks
  EXPECT_EQ(doc.Serialize(), "[s]\r\nk=\xD0\xC2 ?\r\nbad=\xFF\xFF\r\n[\x81\x5D\r\nj=1\r\n");

  doc = IniDocument::Parse("[s]\r\nk=\xCB\xAE\r\n");
  doc.SetEncoding(TextEncoding::Utf16BE);
  EXPECT_EQ(doc.Serialize(), "\xFE\xFF" + Utf16Bytes(u"[s]\r\nk=\u6C34\r\n", true));
  doc.SetEncoding(TextEncoding::Utf8Bom);
  EXPECT_EQ(doc.Serialize(), "\xEF\xBB\xBF[s]\r\nk=\xE6\xB0\xB4\r\n");
  doc.SetEncoding(TextEncoding::Ansi);
  EXPECT_EQ(doc.Serialize(), "[s]\r\nk=\xCB\xAE\r\n");
}

TEST_F(IniGbk, SettingsFileKeepsOtherSections) {
  // A settings file as the client finds it: GBK, CRLF, a section the client does not use.
  const std::string file =
      "[SYSTEM]\r\nwebroot=www.lfedu.example\r\n[UI]\r\nlastuser=\xD5\xC5\xC0\xCF\xCA\xA6\r\n";
  IniDocument doc = IniDocument::Parse(file);
  EXPECT_EQ(doc.ReadString("system", "WebRoot", "dialog.example"), "www.lfedu.example");
  EXPECT_EQ(doc.Read("ui", "lastuser"), "\xE5\xBC\xA0\xE8\x80\x81\xE5\xB8\x88");  // 张老师
  doc.WriteString("SYSTEM", "webroot", "http://10.0.0.5:8080");
  EXPECT_EQ(doc.Serialize(),
            "[SYSTEM]\r\nwebroot=http://10.0.0.5:8080\r\n[UI]\r\nlastuser=\xD5\xC5\xC0\xCF\xCA\xA6\r\n");

  // A new settings file: ANSI, no byte-order mark, CRLF.
  IniDocument fresh;
  EXPECT_EQ(fresh.Encoding(), TextEncoding::Ansi);
  EXPECT_EQ(fresh.ReadString("SYSTEM", "webroot", "dialog.example"), "dialog.example");
  fresh.WriteString("SYSTEM", "webroot", "");
  EXPECT_EQ(fresh.Serialize(), "[SYSTEM]\r\nwebroot=\r\n");
  EXPECT_EQ(fresh.ReadString("SYSTEM", "webroot", "dialog.example"), "");
}

TEST(IniWrite, EditsOnlyWhatItMust) {
  struct Case {
    const char* name;
    std::string input;
    const char* section;
    const char* key;
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {"replace keeps spelling and layout", "[S]\r\n  WebRoot = old \r\nx=1\r\n", "s", "webroot",
       "new", "[S]\r\n  WebRoot = new\r\nx=1\r\n"},
      {"replace first key of first section", "[s]\r\nk=1\r\nK=2\r\n[S]\r\nk=3\r\n", "S", "k", "9",
       "[s]\r\nk=9\r\nK=2\r\n[S]\r\nk=3\r\n"},
      {"replace last line without line end", "[a]\r\nx=1", "a", "x", "2", "[a]\r\nx=2"},
      {"value written as given", "[a]\r\nx=1\r\n", "a", "x", "  'q'  ", "[a]\r\nx=  'q'  \r\n"},
      {"append before trailing blank lines", "[a]\r\nx=1\r\n; note\r\n\r\n \r\n[b]\r\ny=2\r\n", "a",
       "z", "3", "[a]\r\nx=1\r\n; note\r\nz=3\r\n\r\n \r\n[b]\r\ny=2\r\n"},
      {"append under a bare head", "[a]\r\n\r\n[b]\r\n", "A", "z", "3", "[a]\r\nz=3\r\n\r\n[b]\r\n"},
      {"line without = is not the key", "[a]\r\nx\r\n", "a", "x", "1", "[a]\r\nx\r\nx=1\r\n"},
      {"append after last line without line end", "[a]\r\nx=1", "a", "y", "2",
       "[a]\r\nx=1\r\ny=2\r\n"},
      {"new section at the end", "[a]\r\nx=1\r\n", "b", "y", "2", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
      {"new section keeps LF", "[a]\nx=1\n", "b", "y", "2", "[a]\nx=1\n[b]\ny=2\n"},
      {"new section keeps CR", "[a]\rx=1\r", "b", "y", "2", "[a]\rx=1\r[b]\ry=2\r"},
      {"empty document", "", "SYSTEM", "webroot", "www.x.example",
       "[SYSTEM]\r\nwebroot=www.x.example\r\n"},
      {"nameless section", "k=1\r\n\r\n[a]\r\n", "", "j", "2", "k=1\r\nj=2\r\n\r\n[a]\r\n"},
      {"value with a line break", "[a]\r\nx=1\r\ny=2\r\n", "a", "x", "p\nq=3",
       "[a]\r\nx=p\nq=3\r\ny=2\r\n"},
  };
  for (const Case& c : cases) {
    IniDocument doc = IniDocument::Parse(c.input);
    doc.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(doc.Serialize(), c.expected) << c.name;
    // What the document now reads is what a fresh parse of its bytes reads.
    const IniDocument reread = IniDocument::Parse(doc.Serialize());
    for (const char* key : {c.key, "q", "x", "y", "z"})
      EXPECT_EQ(doc.Read(c.section, key), reread.Read(c.section, key)) << c.name << ": " << key;
  }
}

TEST(IniWrite, DeleteKey) {
  IniDocument doc = IniDocument::Parse("[a]\r\nx=1\r\n X = 2\r\ny=3\r\n[A]\r\nx=4\r\n");
  EXPECT_TRUE(doc.DeleteKey("A", "x"));
  EXPECT_EQ(doc.Serialize(), "[a]\r\ny=3\r\n[A]\r\nx=4\r\n");
  EXPECT_EQ(doc.Read("a", "x"), std::nullopt);
  EXPECT_FALSE(doc.DeleteKey("a", "x"));
  EXPECT_FALSE(doc.DeleteKey("nope", "y"));
  EXPECT_EQ(doc.Read("a", "y"), "3");
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

// A damaged UTF-16 file that ends in a stray odd byte: adding a section after it must not
// shift the lines that follow by one byte.
TEST(IniDocumentEdit, StrayOddByteAtTheEndOfUtf16DoesNotGarbleWhatIsAdded) {
  std::string bytes = "\xFF\xFE";
  for (char c : std::string("[update]\r\ndescr=x\r\nlast=y")) bytes += std::string{c, '\0'};
  bytes += '\x41';  // the odd byte
  IniDocument doc = IniDocument::Parse(bytes);
  doc.WriteString("files", "count", "42");
  const IniDocument again = IniDocument::Parse(doc.Serialize());
  EXPECT_EQ(again.Read("files", "count"), std::optional<std::string>("42"));
  EXPECT_EQ(again.Read("update", "descr"), std::optional<std::string>("x"));
}

}  // namespace
}  // namespace lf
