// updatectl publish as a release engineer runs it: a release folder becomes a signed
// update site that updatectl inf reads back and updatectl update installs, natively
// and, with the Windows backend (LZ expansion by the system), under wine64.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/platform.h"
#include "e2e_support.h"
#include "programs.h"
#include "signed_release.h"

namespace {

namespace fs = std::filesystem;
using lf::test::Ctl;
using lf::test::CtlResult;
using lf::test::Read;
using lf::test::TempFolder;
using lf::test::Write;





bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every Publish call and every refusal case below signs with this one key file, which is resolved
// once when the test program starts.
const std::string kDemoKey = lf::test::TestKeyFile("demo-update-key", true).string();

// A release of three files (a program, a text at the top, a file in a sub-folder) and an
// application folder holding the previous release of each. On Windows the program is a
// real one with a version resource (1.1.0.0 replacing 1.0.0.0).
class PublishTest : public ::testing::Test {
 protected:
  // The release folder holds the new files and app() holds an older copy of each, so an update has
  // something to replace in all three places.
  void SetUp() override {
#ifdef _WIN32
    program_ = Read(lf::test::ProgramFile("testapp_v2"));
    Write(app() / "LFeduApp.exe", Read(lf::test::ProgramFile("testapp_v1")));
#else
    program_.resize(70000);
    // Synthetic program bytes: since 31 and the prime 251 share no factor, the pattern only
    // repeats every 251 bytes; for example, byte 1 is 31 and byte 9 is 279 % 251 = 28.
    for (std::size_t i = 0; i < program_.size(); ++i) program_[i] = static_cast<char>(i * 31 % 251);
    // Deliberately unlike program_, so a byte-for-byte match after Update proves the file was
    // replaced.
    Write(app() / "LFeduApp.exe", "old program");
#endif
    Write(release() / "LFeduApp.exe", program_);
    Write(release() / "notes.txt", kNotes);
    Write(release() / "skins" / "skin.ini", kSkin);
    Write(app() / "notes.txt", "old notes");
    Write(app() / "skins" / "skin.ini", "old skin");
  }

  fs::path release() const { return dir_.path() / "release"; }
  fs::path app() const { return dir_.path() / "app"; }

  CtlResult Publish(std::vector<std::string> extra) {
    std::vector<std::string> args{"publish", "--from", release().string(), "--to", server_.RootDir().string(),
                                  "--base-url", server_.Url("/"), "--version", "1.1.0.0", "--key", kDemoKey};
    args.insert(args.end(), extra.begin(), extra.end());
    return Ctl(args);
  }
  CtlResult Update() {
    // The temp folder is created before each update because the engine is pointed at it and does
    // not create it here.
    fs::create_directories(dir_.path() / "temp");
    return Ctl({"update", server_.Url("/update.inf"), "--app-dir", app().string(), "--temp",
                (dir_.path() / "temp").string(), "--no-restart", "--extract"});
  }

  // CRLF line ends are part of the bytes, so they count toward NewSize, the checksum and the
  // SHA-256 of the compressed copy.
  static constexpr const char* kNotes = "What is new in 1.1\r\nA faster start.\r\n";
  static constexpr const char* kSkin = "[skin]\r\nname=blue\r\n";
  TempFolder dir_;
  lf::test::LocalServer server_{lf::test::ServerKind::Http};
  std::string program_;
};

TEST_F(PublishTest, CompressedSiteReadsBackAndInstallsByteForByte) {
  const CtlResult published = Publish({"--szdd", "--descr", "Release 1.1"});
  ASSERT_EQ(published.code, 0) << published.out;
  const fs::path root = server_.RootDir();
  EXPECT_TRUE(fs::exists(root / "update.inf.sig"));
  // Top-level files are served compressed; the sub-folder's file as it is, since the
  // engine expands compressed files in the application's folder.
  EXPECT_TRUE(fs::exists(root / "LFeduApp.ex_"));
  EXPECT_TRUE(fs::exists(root / "notes.tx_"));
  EXPECT_EQ(Read(root / "skins" / "skin.ini"), kSkin);
  const std::string inf = Read(root / "update.inf");
  // The digest is taken over the served, compressed notes.tx_ and not over kNotes, since the
  // engine checks what it downloads.
  EXPECT_TRUE(Has(inf, "\r\nsha256=" + lf::DigestHex(lf::Sha256Of(Read(root / "notes.tx_"))) + "\r\n")) << inf;

  // The bytes of the notes summed from -1: the checksum the engine compares with UseCRC32 off.
  int notesSum = -1;
  // Each byte is read as unsigned char so that bytes above 127 add positive values; the running
  // total starts at -1.
  for (const unsigned char c : std::string(kNotes)) notesSum += c;
  // A fixed --app-dir makes {APP} expand to C:\LF whatever the test folder is, so the expected
  // paths below can be literal.
  const CtlResult read = Ctl({"inf", (root / "update.inf").string(), "--app-dir", "C:\\LF"});
  ASSERT_EQ(read.code, 0) << read.out;
  // Backslashes appear doubled because the output is JSON. NewSize is the uncompressed program
  // size, while FileSize is the size of the compressed notes.tx_ as served.
  for (const std::string& expected : {
           std::string("\"descr\": \"Release 1.1\""), std::string("\"newversion\": \"1.1.0.0\""),
           std::string("\"localversion\": \"C:\\\\LF\\\\LFeduApp.exe\""), "\"URL\": \"" + server_.Url("/LFeduApp.ex_") + "\"",
           "\"URL\": \"" + server_.Url("/skins/skin.ini") + "\"", std::string("\"TargetDir\": \"C:\\\\LF\\\\skins\\\\\""),
           std::string("\"Compressed\": true"), "\"NewSize\": " + std::to_string(program_.size()),
           "\"NewCheckSum\": " + std::to_string(notesSum),
           "\"FileSize\": " + std::to_string(fs::file_size(root / "notes.tx_"))})
    EXPECT_TRUE(Has(read.out, expected)) << expected << "\n" << read.out;
#ifdef _WIN32
  // Only the Windows build has a real version resource to read, taken from testapp_v2.
  EXPECT_TRUE(Has(read.out, "\"NewVersion\": \"1.1.0.0\"")) << read.out;
#endif

  const CtlResult update = Update();
  EXPECT_EQ(update.code, 0) << update.out;
  EXPECT_EQ(Read(app() / "LFeduApp.exe"), program_);
  EXPECT_EQ(Read(app() / "notes.txt"), kNotes) << update.out;
  EXPECT_EQ(Read(app() / "skins" / "skin.ini"), kSkin);
  // The compressed copy is expanded under its original name and does not remain in the application
  // folder.
  EXPECT_FALSE(fs::exists(app() / "notes.tx_"));
}

TEST_F(PublishTest, ApplicationComponentsStayUncompressedAndATamperedFileIsRefused) {
  // Files named in --appcomps are served under their own names and uncompressed, even though
  // --szdd is given.
  const CtlResult published = Publish({"--szdd", "--appname", "LFeduApp.exe", "--appcomps", "LFeduApp.exe;updater.exe"});
  ASSERT_EQ(published.code, 0) << published.out;
  const fs::path root = server_.RootDir();
  EXPECT_EQ(Read(root / "LFeduApp.exe"), program_);
  const CtlResult read = Ctl({"inf", (root / "update.inf").string()});
  for (const std::string& expected : {std::string("\"appupdate\": true"), std::string("\"appcomps\": \"LFeduApp.exe;updater.exe\""),
                                      "\"URL\": \"" + server_.Url("/LFeduApp.exe") + "\""})
    EXPECT_TRUE(Has(read.out, expected)) << expected << "\n" << read.out;

  // One byte of a served file changed after signing: that file is not installed.
  std::string skin = Read(root / "skins" / "skin.ini");
  // This flips the low bit of the second byte, turning "[skin]" into "[rkin]", so the file no
  // longer matches the SHA-256 in the signed control file.
  skin[1] ^= 1;
  Write(root / "skins" / "skin.ini", skin);
  const CtlResult update = Update();
  EXPECT_EQ(update.code, 2) << update.out;
  EXPECT_TRUE(Has(update.out, "[946]")) << update.out;
  // The refused file keeps its old contents, and the run ends with code 2 and the [946] message.
  EXPECT_EQ(Read(app() / "skins" / "skin.ini"), "old skin");
}

TEST_F(PublishTest, RefusesWhatCannotBePublished) {
  const std::string bogusKey = (dir_.path() / "bogus.key").string();
  Write(bogusKey, "not a key");
  const std::string site = (dir_.path() / "site").string();
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // Code 2 is expected for a missing source folder, a key file that is not a key, and a key file
  // that does not exist; code 3 is expected for a three-part version, a non-numeric part, and a
  // missing --base-url.
  const std::vector<Case> cases{
      {{"--from", (dir_.path() / "missing").string(), "--to", site, "--base-url", "http://h/", "--version", "1.0.0.0", "--key", kDemoKey}, 2},
      {{"--from", release().string(), "--to", site, "--base-url", "http://h/", "--version", "1.0.0.0", "--key", bogusKey}, 2},
      {{"--from", release().string(), "--to", site, "--base-url", "http://h/", "--version", "1.0.0.0", "--key", (dir_.path() / "none.key").string()}, 2},
      {{"--from", release().string(), "--to", site, "--base-url", "http://h/", "--version", "1.0.0", "--key", kDemoKey}, 3},
      {{"--from", release().string(), "--to", site, "--base-url", "http://h/", "--version", "1.0.0.x", "--key", kDemoKey}, 3},
      {{"--from", release().string(), "--to", site, "--version", "1.0.0.0", "--key", kDemoKey}, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"publish"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CtlResult r = Ctl(args);
    EXPECT_EQ(r.code, c.code) << r.out;
    // No refusal may leave a half-built site behind: no case writes update.inf.
    EXPECT_FALSE(fs::exists(dir_.path() / "site" / "update.inf"));
  }
}

}  // namespace
