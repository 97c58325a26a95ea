// updatectl as release engineers and IT staff run it: outputs and exit codes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../../tests/support/local_servers.h"
#include "engine/platform.h"

namespace {

namespace fs = std::filesystem;

// The exit code of updatectl, or -1 when it did not exit normally, and everything it wrote to
// stdout.
struct CtlResult {
  int code;
  std::string out;
};

// Runs updatectl with arguments (already quoted as needed); stdout is captured.
CtlResult Ctl(const std::string& args) {
  // The program path is quoted so that a path with spaces survives the shell, and stderr is
  // discarded so that only stdout is compared.
  const std::string cmd = std::string("\"") + LF_UPDATECTL + "\" " + args + " 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  // Reads 4096 bytes at a time until fread returns 0, so output of any length is collected before
  // pclose waits for the process to end.
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) out.append(buf.data(), n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A fresh folder under the system temp directory, removed with everything in it when the object is
// destroyed.
class TempFolder {
 public:
  // The process id plus a per-process counter keep the names distinct between the folders of one
  // run and between runs going on at once.
  TempFolder() : path_(fs::temp_directory_path() / ("lf-ctl-" + std::to_string(::getpid()) + "-" + std::to_string(n_++))) {
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  static inline int n_ = 0;
  fs::path path_;
};

// Binary mode keeps "\r\n" and arbitrary bytes unchanged on the way to and from disk.
void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sample file is dumped as JSON text, so each expected fragment is written with JSON escapes:
// a single backslash in a path appears as two in the output.
TEST(UpdatectlInf, DumpsTheSampleControlFileAsTheEngineReadsIt) {
  const CtlResult r = Ctl("inf " + std::string(LF_TEST_DATA) + "/fixtures/update.inf --app-dir 'C:\\LF'");
  ASSERT_EQ(r.code, 0);
  for (const char* expected : {
           "\"descr\": \"岚峰教学云客户端 2.2.0.0：修复白板课程打开失败，改进登录稳定性\"",
           "\"localversion\": \"C:\\\\LF\\\\LFeduApp.exe\"", "\"appparam\": \" \"",
           "\"appcomps\": \"LFeduApp.exe;updater.exe\"", "\"TargetDir\": \"C:\\\\LF\\\\skins\\\\\"",
           "\"NewDateTime\": \"2026-12-01 09:30:00\"", "\"NewSize\": 4096", "\"Preselect\": false",
           "\"msg\": \"升级前请保存白板中的课程。\\r升级过程中客户端会自动关闭。\"", "\"okbtn\": \"继续\"",
           "\"notaccept\": \"不接受\""})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

TEST(UpdatectlFiles, ChecksumVersionSzddAndTheirErrors) {
  TempFolder dir;
  Write(dir.path() / "abc.txt", "abc");
  // For "abc" the byte sum is 97 + 98 + 99 = 293, and the size is 3.
  EXPECT_EQ(Ctl("checksum " + (dir.path() / "abc.txt").string()).out,
            (dir.path() / "abc.txt").string() + " crc32=1821220161 bytesum=293 size=3\n");
  EXPECT_EQ(Ctl("version " + (dir.path() / "abc.txt").string()).out, "none\n");

  std::string program(70000, 'x');
  // Since 251 is prime and 31 is not a multiple of it, the pattern repeats every 251 bytes, which
  // gives many distinct byte values that can still be compressed.
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 31 % 251);
  Write(dir.path() / "tool.exe", program);
  const CtlResult szdd = Ctl("szdd " + (dir.path() / "tool.exe").string());
  ASSERT_EQ(szdd.code, 0);
  // The szdd command writes the packed file beside the source, with the last letter of the
  // extension replaced by "_".
  const fs::path packed = dir.path() / "tool.ex_";
  ASSERT_TRUE(fs::exists(packed));
  EXPECT_LT(fs::file_size(packed), program.size());
  ASSERT_EQ(lf::platform::LzExpandedName(packed.string()), (dir.path() / "tool.exe").string());
  ASSERT_TRUE(lf::platform::LzExpand(packed.string(), (dir.path() / "back.exe").string()));
  EXPECT_EQ(Read(dir.path() / "back.exe"), program);

  // Exit codes pinned here: 2 when the named file or control file does not exist, 3 for an unknown
  // command or a missing argument.
  EXPECT_EQ(Ctl("checksum " + (dir.path() / "none").string()).code, 2);
  EXPECT_EQ(Ctl("version " + (dir.path() / "none").string()).code, 2);
  EXPECT_EQ(Ctl("inf " + (dir.path() / "none").string()).code, 2);
  EXPECT_EQ(Ctl("frobnicate").code, 3);
  EXPECT_EQ(Ctl("inf").code, 3);
  EXPECT_EQ(Ctl("check").code, 3);
}

TEST(UpdatectlServer, CheckAndUpdateAnswerWithTheirExitCodes) {
  TempFolder dir;
  lf::test::LocalServer server(lf::test::ServerKind::Http);
  fs::create_directories(dir.path() / "app");
  Write(dir.path() / "app" / "data.txt", "v1");
  Write(server.RootDir() / "data.txt", "v2 data");
  // newsize=7 is the length of "v2 data", which the server holds; the installed data.txt holds the
  // two bytes "v1".
  Write(server.RootDir() / "new.inf",
        "[update]\r\ndescr=two\r\nnewsize=7\r\nlocalversion={APP}\\data.txt\r\n"
        "[files]\r\ncount=1\r\n[file1]\r\nurl=" + server.Url("/data.txt") +
            "\r\nlocalversion={APP}\\data.txt\r\nnewsize=7\r\ntargetdir={APP}\r\n");
  const std::string common = " --app-dir " + (dir.path() / "app").string() + " --temp " + dir.path().string();

  const CtlResult check = Ctl("check " + server.Url("/new.inf") + common);
  EXPECT_EQ(check.code, 0) << check.out;
  EXPECT_NE(check.out.find("\"result\": 9"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("\"description\": \"two\""), std::string::npos);
  EXPECT_NE(check.out.find(server.Url("/data.txt")), std::string::npos);

  const CtlResult update = Ctl("update " + server.Url("/new.inf") + common);
  EXPECT_EQ(update.code, 0) << update.out;
  EXPECT_NE(update.out.find("[915] Download : " + server.Url("/data.txt") + " (Status:3) (Error:0)"),
            std::string::npos)
      << update.out;
  EXPECT_EQ(Read(dir.path() / "app" / "data.txt"), "v2 data");

  // Once the update has run, the same control file gives exit code 1 for both check and update,
  // while a control file the server does not have gives 2.
  EXPECT_EQ(Ctl("check " + server.Url("/new.inf") + common).code, 1);  // now up to date
  EXPECT_EQ(Ctl("update " + server.Url("/new.inf") + common).code, 1);
  EXPECT_EQ(Ctl("check " + server.Url("/missing.inf") + common).code, 2);
  EXPECT_EQ(Ctl("update " + server.Url("/missing.inf") + common).code, 2);
}

}  // namespace
