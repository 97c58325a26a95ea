// updatectl's commands. Each takes its arguments (after the command name) and returns
// the process's exit code.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace updatectl {

using Args = std::vector<std::string>;

enum ExitCode { kOk = 0, kNone = 1, kFailed = 2, kUsage = 3 };

// A wrong command line: the message goes to stderr and the exit code is kUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A file that is missing or cannot be read: the message goes to stderr, exit code kFailed.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

int Inf(const Args& args);
int Checksum(const Args& args);
int Version(const Args& args);
int Szdd(const Args& args);
int Diff(const Args& args);
int Check(const Args& args);
int Update(const Args& args);
int Keygen(const Args& args);
int Sign(const Args& args);
int Verify(const Args& args);
int Publish(const Args& args);

// Writes text to stdout as it is (UTF-8).
void Print(const std::string& text);

// A whole file, or FileError.
std::string ReadOrThrow(const std::string& path);
// Creates or replaces a file, or FileError.
void WriteOrThrow(const std::string& path, const std::string& bytes);
// The value after `option` in args, both removed from them; empty when the option is absent.
std::string TakeOption(Args& args, const std::string& option);

}  // namespace updatectl
