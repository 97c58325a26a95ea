// Scratch folders and external fixture tools for the checksum, cabinet and SZDD tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace lf::archive_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temp folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("lf-arc-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }
  // An engine path inside the folder (the native form of this system).
  std::string operator/(const fs::path& relative) const { return (path_ / relative).string(); }

 private:
  fs::path path_;
};

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deterministic pseudo-random bytes.
inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFFu);
  return bytes;
}

// Whether this build can run the Linux tools that make fixtures (gcab, mscompress,
// msexpand): natively always; a Windows build only under Wine, which starts Linux
// programs but gives no handle to wait on.
inline bool CanRunFixtureTools() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name") != nullptr;
#else
  return true;
#endif
}

// Runs a POSIX shell command with `folder` as its working folder; true when it exits
// with status 0. Arguments should be plain names relative to the folder.
inline bool RunShellIn(const fs::path& folder, const std::string& command) {
#ifdef _WIN32
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return false;
  char* unixFolder = unixName(folder.wstring().c_str());
  if (!unixFolder) return false;
  const std::string cd = unixFolder;
  HeapFree(GetProcessHeap(), 0, unixFolder);
  // Wine hands the Linux process no waitable handle: the command leaves its status in
  // a file, written under another name first so that it appears complete.
  const fs::path status = folder / ".lf-status";
  std::string line = "Z:\\bin\\sh -c \"cd '" + cd + "' && (" + command +
                     ") >/dev/null 2>&1; echo $? > .lf-status.tmp; mv .lf-status.tmp .lf-status\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(status)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string code = ReadBytes(status);
  fs::remove(status);
  return code.rfind("0", 0) == 0;
#else
  const std::string line = "cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
#endif
}

}  // namespace lf::archive_test
