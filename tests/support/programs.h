// Runs the project's programs from end-to-end tests, natively and under wine64: where a
// built program lies, start one with arguments in a folder, wait for it with a limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "local_servers.h"

#ifndef LF_BIN_DIR
#error "LF_BIN_DIR (the build's program folder, a Linux path) must be defined"
#endif

namespace lf::test {

// A program of this build by its base name ("updatectl"): ".exe" added on Windows.
inline std::filesystem::path ProgramFile(const std::string& name) {
#ifdef _WIN32
  return LocalPath(std::string(LF_BIN_DIR) + "/" + name + ".exe");
#else
  return std::filesystem::path(LF_BIN_DIR) / name;
#endif
}

// A started program; the destructor does not wait for it or end it.
class Process {
 public:
  // `output`, when given, receives the program's standard output and error (a file, not
  // a pipe: Wine's services would keep a pipe open after the program has ended).
  Process(const std::filesystem::path& program, const std::vector<std::string>& args,
          const std::filesystem::path& folder = {}, const std::filesystem::path& output = {}) {
#ifdef _WIN32
    std::wstring commandLine = detail::QuoteArgument(program.wstring());
    for (const auto& arg : args) commandLine += L' ' + detail::QuoteArgument(detail::Widen(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE outputFile = INVALID_HANDLE_VALUE;
    if (!output.empty()) {
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      outputFile = CreateFileW(output.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (outputFile == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + output.string());
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
      startup.hStdOutput = outputFile;
      startup.hStdError = outputFile;
    }
    PROCESS_INFORMATION info{};
    const std::wstring dir = folder.wstring();
    const BOOL started = CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr,
                                        outputFile != INVALID_HANDLE_VALUE, 0, nullptr,
                                        dir.empty() ? nullptr : dir.c_str(), &startup, &info);
    const DWORD error = GetLastError();
    if (outputFile != INVALID_HANDLE_VALUE) CloseHandle(outputFile);
    if (!started) throw std::runtime_error("cannot start " + program.string() + ": error " + std::to_string(error));
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
#else
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!output.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + program.string() + ": " + std::generic_category().message(error));
    id_ = static_cast<unsigned long>(pid_);
#endif
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
#ifdef _WIN32
    if (process_) CloseHandle(process_);
#endif
  }

  unsigned long Id() const { return id_; }

  // The exit code, or nothing when the program is still running after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    if (exitCode_) return exitCode_;
#ifdef _WIN32
    if (WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    exitCode_ = static_cast<int>(code);
#else
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
    return exitCode_;
  }

  void Kill() {
#ifdef _WIN32
    TerminateProcess(process_, 255);
#else
    kill(pid_, SIGKILL);
#endif
    (void)Wait();
  }

 private:
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
  unsigned long id_ = 0;
  std::optional<int> exitCode_;
};

// Runs a program to its end; its exit code (the test fails on a program that hangs).
inline int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder = {}, const std::filesystem::path& output = {},
                      std::chrono::milliseconds limit = std::chrono::seconds(120)) {
  Process process(program, args, folder, output);
  const auto code = process.Wait(limit);
  if (!code) {
    process.Kill();
    throw std::runtime_error(program.string() + " did not end in time");
  }
  return *code;
}

}  // namespace lf::test
