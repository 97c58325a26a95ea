// Patches end to end: updatectl diff makes one, the patch tool applies it by itself, and
// an update applies one the server lists. Natively and, as .exe files, under wine64.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/platform.h"
#include "engine/status.h"
#include "e2e_support.h"
#include "programs.h"
#include "signed_release.h"

namespace {

namespace fs = std::filesystem;
using lf::test::Read;
using lf::test::TempFolder;
using lf::test::Write;



std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Two releases of a program-like file: the second has a few bytes changed, a stretch
// inserted and the end cut, so the patch holds copies and literals.
std::string OldRelease() {
  std::string bytes;
  for (int i = 0; bytes.size() < 60000; ++i)
    bytes += "section " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), static_cast<char>(i));
  return bytes;
}
std::string NewRelease() {
  std::string bytes = OldRelease();
  bytes.replace(100, 7, "2.2.0.0");
  bytes.insert(30000, "a stretch the old release does not have");
  bytes.resize(bytes.size() - 500);
  return bytes;
}

int RunBuilt(const std::string& program, const std::vector<std::string>& args, const fs::path& output = {}) {
  return lf::test::RunProgram(lf::test::ProgramFile(program), args, {}, output);
}

TEST(PatchTool, AppliesAPatchOrLeavesTheFileUntouched) {
  TempFolder dir;
  const fs::path oldFile = dir.path() / "old.bin";
  const fs::path newFile = dir.path() / "new.bin";
  const fs::path patch = dir.path() / "app.pat";
  Write(oldFile, OldRelease());
  Write(newFile, NewRelease());
  ASSERT_EQ(RunBuilt("updatectl", {"diff", oldFile.string(), newFile.string(), patch.string()}), 0);
  EXPECT_LT(fs::file_size(patch), 200u);

  const fs::path app = dir.path() / "app";
  fs::create_directories(app);
  const fs::path local = app / "LFeduApp.exe";
  const fs::path log = dir.path() / "patch.log";
  const auto patcher = [&](const std::string& patchFile) {
    return RunBuilt("patcher", {"-v", patchFile, local.string(), ">>", log.string()}, dir.path() / "out.txt");
  };

  // Each failure leaves the local file byte for byte and nothing beside it.
  struct Failure {
    const char* label;
    std::string local;
    std::string patch;
    int code;
    const char* logged;
  };
  const std::string truncated = Read(patch).substr(0, fs::file_size(patch) - 3);
  const std::vector<Failure> failures = {
      {"patch for another file", "another release", Read(patch), 4, "is not the file this patch was made for"},
      {"patch cut short", OldRelease(), truncated, 3, "is not a usable patch"},
      {"patch that is no patch", OldRelease(), "MZ", 3, "not a patch file"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.label);
    Write(local, f.local);
    Write(dir.path() / "bad.pat", f.patch);
    fs::remove(log);
    EXPECT_EQ(patcher((dir.path() / "bad.pat").string()), f.code);
    EXPECT_TRUE(Read(local) == f.local);
    EXPECT_EQ(FileNames(app), std::set<std::string>{"LFeduApp.exe"});
    const std::string logged = Read(log);
    EXPECT_NE(logged.find(std::string("] patcher: ")), std::string::npos) << logged;
    EXPECT_NE(logged.find(f.logged), std::string::npos) << logged;
    EXPECT_NE(logged.find("(Status:0) (Error:" + std::to_string(f.code) + ")\r\n"), std::string::npos) << logged;
  }
  EXPECT_EQ(patcher((dir.path() / "missing.pat").string()), 2);
  EXPECT_EQ(RunBuilt("patcher", {patch.string()}, dir.path() / "out.txt"), 1);

  Write(local, OldRelease());
  fs::remove(log);
  ASSERT_EQ(patcher(patch.string()), 0) << Read(log);
  EXPECT_TRUE(Read(local) == NewRelease());
  EXPECT_EQ(FileNames(app), std::set<std::string>{"LFeduApp.exe"});
  const std::string logged = Read(log);
  EXPECT_NE(logged.find("[0] patcher: applying " + patch.string() + " to " + local.string() +
                        " (Status:0) (Error:0)\r\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find(local.string() + " patched"), std::string::npos) << logged;
  // Applied again (an update run twice): the new file is already there.
  EXPECT_EQ(patcher(patch.string()), 0);
  EXPECT_TRUE(Read(local) == NewRelease());
}

// updatectl update with --apply-patch against the local update server: the control file
// lists a ".PAT" whose localversion names the file it patches.
class PatchThroughUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // The update log lies in the Documents folder: one of this test's own.
    fs::create_directories(dir_.path() / "docs");
    setenv("XDG_DOCUMENTS_DIR", (dir_.path() / "docs").c_str(), 1);
#endif
    fs::create_directories(app_);
    fs::copy_file(lf::test::ProgramFile("patcher"), app_ / "patcher.exe");
    Write(dir_.path() / "old.bin", OldRelease());
    Write(dir_.path() / "new.bin", NewRelease());
    ASSERT_EQ(RunBuilt("updatectl", {"diff", (dir_.path() / "old.bin").string(), (dir_.path() / "new.bin").string(),
                                (server_.RootDir() / "LFeduApp.PAT").string()}),
              0);
    const std::string newSize = std::to_string(NewRelease().size());
    Write(server_.RootDir() / "update.inf",
          "[update]\r\ndescr=patched release\r\nnewsize=" + newSize +
              "\r\nlocalversion={APP}\\LFeduApp.exe\r\n[files]\r\ncount=1\r\n[file1]\r\nurl=" +
              server_.Url("/LFeduApp.PAT") + "\r\nlocalversion={APP}\\LFeduApp.exe\r\nnewsize=" + newSize +
              "\r\ntargetdir={APP}\r\n" + lf::test::Sha256LineOf(server_.RootDir() / "LFeduApp.PAT"));
    lf::test::SignWithTestKey(server_.RootDir() / "update.inf");
    log_ = lf::LogFilePath("UPDATE.LOG");
  }

  // The update; its output is kept for failure messages.
  int Update() {
    const fs::path out = dir_.path() / "out.txt";
    const int code = RunBuilt("updatectl", {"update", server_.Url("/update.inf"), "--app-dir", app_.string(), "--temp",
                                       dir_.path().string(), "--apply-patch", "--log", "UPDATE.LOG"},
                         out);
    output_ = Read(out);
    return code;
  }

  // The log's lines that name this test's folder (other tests may share the log file).
  std::string OurLogLines() const {
    std::string ours;
    std::string path = log_;
#ifndef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');  // "\" separates in an engine path
#endif
    std::ifstream in(fs::path(path), std::ios::binary);
    for (std::string line; std::getline(in, line);)
      if (line.find(dir_.path().filename().string()) != std::string::npos) ours += line + "\n";
    return ours;
  }

  TempFolder dir_;
  fs::path app_ = dir_.path() / "app";
  lf::test::LocalServer server_{lf::test::ServerKind::Http};
  std::string log_;
  std::string output_;
};

TEST_F(PatchThroughUpdate, PatchesTheLocalFileAndRemovesThePatch) {
  Write(app_ / "LFeduApp.exe", OldRelease());
  EXPECT_EQ(Update(), 0) << output_;
  EXPECT_TRUE(Read(app_ / "LFeduApp.exe") == NewRelease()) << output_ << OurLogLines();
  EXPECT_FALSE(fs::exists(app_ / "LFeduApp.PAT"));
  const std::string lines = OurLogLines();
  EXPECT_NE(lines.find("] patcher: applying "), std::string::npos) << lines;
  EXPECT_NE(lines.find("LFeduApp.exe patched (Status:0) (Error:0)"), std::string::npos) << lines;
}

TEST_F(PatchThroughUpdate, APatchForAnotherFileLeavesTheLocalFileAsItWas) {
  const std::string other = OldRelease().substr(0, 40000) + "a build of our own";
  Write(app_ / "LFeduApp.exe", other);
  (void)Update();
  EXPECT_TRUE(Read(app_ / "LFeduApp.exe") == other) << output_;
  EXPECT_EQ(FileNames(app_), (std::set<std::string>{"LFeduApp.exe", "patcher.exe"}));
  const std::string lines = OurLogLines();
  EXPECT_NE(lines.find("is not the file this patch was made for"), std::string::npos) << lines << output_;
  EXPECT_NE(lines.find("(Status:0) (Error:4)"), std::string::npos) << lines;
}

}  // namespace
