// What the end-to-end tests share: reading and writing whole files, a private folder per
// test, and updatectl run with its output captured.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "engine/platform.h"
#include "programs.h"

namespace lf::test {

inline std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes a whole file, making its folder when needed.
inline void Write(const std::filesystem::path& p, const std::string& bytes) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A fresh folder under the system's temp folder, removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "lf-e2e") {
    static int n = 0;
    path_ = std::filesystem::temp_directory_path() /
            (prefix + "-" + std::to_string(platform::CurrentProcessId()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct CtlResult {
  int code;
  std::string out;  // standard output and error together, line ends as "\n"
};

// Runs updatectl with these arguments.
inline CtlResult Ctl(const std::vector<std::string>& args) {
  TempFolder dir("lf-ctl");
  const auto out = dir.path() / "out.txt";
  const int code = RunProgram(ProgramFile("updatectl"), args, {}, out);
  // Windows' C runtime writes text lines with CR LF.
  std::string text = Read(out);
  std::erase(text, '\r');
  return {code, text};
}

}  // namespace lf::test
