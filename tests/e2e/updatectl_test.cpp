// updatectl as release engineers and IT staff run it: outputs and exit codes. The same
// cases run natively and, with updatectl.exe on the Windows backend, under wine64.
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





// kAppDirJson is kAppDir as it appears in the JSON that "inf" prints: every backslash is doubled
// and a trailing separator is added, so a path under the app folder such as LFeduApp.exe is
// searched for as C:\\LF\\LFeduApp.exe.
const std::string kAppDir = "C:\\LF";
const std::string kAppDirJson = "C:\\\\LF\\\\";

TEST(UpdatectlInf, DumpsTheSampleControlFileAsTheEngineReadsIt) {
  // LF_TEST_DATA is a Linux path, and LocalPath turns it into one this program can open: through
  // the Z: drive under Wine, unchanged natively.
  const std::string inf = lf::test::LocalPath(std::string(LF_TEST_DATA) + "/fixtures/update.inf").string();
  const CtlResult r = Ctl({"inf", inf, "--app-dir", kAppDir});
  ASSERT_EQ(r.code, 0) << r.out;
  // Each fragment is looked up on its own, so the order and spacing of the other JSON fields do
  // not matter. Numbers and booleans must appear unquoted, and the carriage return inside msg must
  // appear as its JSON escape.
  for (const std::string& expected : {
           std::string("\"descr\": \"岚峰教学云客户端 2.2.0.0：修复白板课程打开失败，改进登录稳定性\""),
           "\"localversion\": \"" + kAppDirJson + "LFeduApp.exe\"", std::string("\"appparam\": \" \""),
           std::string("\"appcomps\": \"LFeduApp.exe;updater.exe\""), "\"TargetDir\": \"" + kAppDirJson + "skins\\\\\"",
           std::string("\"NewDateTime\": \"2026-12-01 09:30:00\""), std::string("\"NewSize\": 4096"),
           std::string("\"Preselect\": false"), std::string("\"msg\": \"升级前请保存白板中的课程。\\r升级过程中客户端会自动关闭。\""),
           std::string("\"okbtn\": \"继续\""), std::string("\"notaccept\": \"不接受\"")})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

TEST(UpdatectlFiles, ChecksumVersionSzddAndTheirErrors) {
  TempFolder dir;
  const std::string abc = (dir.path() / "abc.txt").string();
  Write(abc, "abc");
  EXPECT_EQ(Ctl({"checksum", abc}).out, abc + " crc32=1821220161 bytesum=293 size=3\n");
  EXPECT_EQ(Ctl({"version", abc}).out, "none\n");

  // The input is 70000 bytes where byte i is i*31 mod 251; byte 9, for example, is 279-251=28. The
  // pattern repeats every 251 bytes, so the packed file must come out smaller than the input.
  std::string program(70000, 'x');
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 31 % 251);
  Write(dir.path() / "tool.exe", program);
  const CtlResult szdd = Ctl({"szdd", (dir.path() / "tool.exe").string()});
  ASSERT_EQ(szdd.code, 0) << szdd.out;
  // szdd writes its result beside the input, with the last letter of the extension replaced by an
  // underscore.
  const fs::path packed = dir.path() / "tool.ex_";
  ASSERT_TRUE(fs::exists(packed));
  EXPECT_LT(fs::file_size(packed), program.size());
  ASSERT_TRUE(lf::platform::LzExpand(packed.string(), (dir.path() / "back.exe").string()));
  EXPECT_EQ(Read(dir.path() / "back.exe"), program);

  // A file that does not exist ends each file command with code 2, while an unknown command or a
  // missing required argument ends with code 3.
  const std::string none = (dir.path() / "none").string();
  EXPECT_EQ(Ctl({"checksum", none}).code, 2);
  EXPECT_EQ(Ctl({"version", none}).code, 2);
  EXPECT_EQ(Ctl({"inf", none}).code, 2);
  EXPECT_EQ(Ctl({"frobnicate"}).code, 3);
  EXPECT_EQ(Ctl({"inf"}).code, 3);
  EXPECT_EQ(Ctl({"check"}).code, 3);
}

#ifdef _WIN32
TEST(UpdatectlFiles, VersionReadsAProgramsVersionResource) {
  const std::string self = lf::test::ProgramFile("updatectl").string();
  const CtlResult r = Ctl({"version", self});
  EXPECT_EQ(r.code, 0);
  // rfind with position 0 can only match at the start, so this checks that the printed version
  // begins with LF_VERSION_TEXT.
  EXPECT_EQ(r.out.rfind(LF_VERSION_TEXT, 0), 0u) << r.out;
}
#endif

TEST(UpdatectlServer, CheckAndUpdateAnswerWithTheirExitCodes) {
  TempFolder dir;
  lf::test::LocalServer server(lf::test::ServerKind::Http);
  fs::create_directories(dir.path() / "app");
  Write(dir.path() / "app" / "data.txt", "v1");
  Write(server.RootDir() / "data.txt", "v2 data");
  Write(server.RootDir() / "new.inf",
        "[update]\r\ndescr=two\r\nnewsize=7\r\nlocalversion={APP}\\data.txt\r\n"
        "[files]\r\ncount=1\r\n[file1]\r\nurl=" + server.Url("/data.txt") +
            "\r\nlocalversion={APP}\\data.txt\r\nnewsize=7\r\ntargetdir={APP}\r\n" + lf::test::Sha256Line("v2 data"));
  // The file is signed after it is complete, and nothing writes to it afterwards.
  lf::test::SignWithTestKey(server.RootDir() / "new.inf");
  const std::vector<std::string> common{"--app-dir", (dir.path() / "app").string(), "--temp", dir.path().string()};
  // Each call puts the command and the control file URL first, followed by the shared --app-dir
  // and --temp options.
  const auto ctl = [&](const std::string& command, const std::string& url) {
    std::vector<std::string> args{command, url};
    args.insert(args.end(), common.begin(), common.end());
    return Ctl(args);
  };

  const CtlResult check = ctl("check", server.Url("/new.inf"));
  EXPECT_EQ(check.code, 0) << check.out;
  // check reports the update it found as JSON: the result field, the description from the control
  // file and the download URL of each file.
  EXPECT_NE(check.out.find("\"result\": 9"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("\"description\": \"two\""), std::string::npos);
  EXPECT_NE(check.out.find(server.Url("/data.txt")), std::string::npos);

  const CtlResult update = ctl("update", server.Url("/new.inf"));
  EXPECT_EQ(update.code, 0) << update.out;
  EXPECT_NE(update.out.find("[915] Download : " + server.Url("/data.txt") + " (Status:3) (Error:0)"),
            std::string::npos)
      << update.out;
  // The update has replaced the local file with the served content.
  EXPECT_EQ(Read(dir.path() / "app" / "data.txt"), "v2 data");

  // After the update the local file already matches, so both commands answer 1; a control file the
  // server does not have gives 2.
  EXPECT_EQ(ctl("check", server.Url("/new.inf")).code, 1);  // now up to date
  EXPECT_EQ(ctl("update", server.Url("/new.inf")).code, 1);
  EXPECT_EQ(ctl("check", server.Url("/missing.inf")).code, 2);
  EXPECT_EQ(ctl("update", server.Url("/missing.inf")).code, 2);
}

}  // namespace
