// updatectl run as a program: the same commands natively and as updatectl.exe under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "programs.h"

namespace fs = std::filesystem;
using lf::test::ProgramFile;
using lf::test::RunProgram;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(UpdatectlProgram, VersionReadsItsOwnResource) {
  const fs::path out = fs::temp_directory_path() / "lf-updatectl-version.txt";
  EXPECT_EQ(RunProgram(ProgramFile("updatectl"), {"version", ProgramFile("updatectl").string()}, {}, out), 0);
  EXPECT_NE(ReadFile(out).find("2."), std::string::npos) << ReadFile(out);
  fs::remove(out);
}
