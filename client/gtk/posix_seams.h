// The client core's seams on Linux: files, the environment, GLib timers and program
// starts. There is no registry and no window message to reach a running whiteboard
// program: those seams answer "nothing there".
#pragma once

#include "client/seams.h"

namespace lf::client::gtk {

class NoRegistry final : public Registry {
 public:
  Read ReadMachineString(const std::string&, const std::string&) override { return {}; }
  bool WriteUserString(const std::string&, const std::string&, const std::string&) override { return false; }
  bool WriteUserDword(const std::string&, const std::string&, std::uint32_t) override { return false; }
};

class PosixFileSystem final : public FileSystem {
 public:
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  bool CreateDirectory(const std::string& path) override;
  std::optional<std::string> ReadFile(const std::string& path) override;
  // Written beside the file and renamed over it: a failed write leaves the old file.
  bool WriteFile(const std::string& path, const std::string& bytes) override;
};

class PosixEnvironment final : public Environment {
 public:
  std::optional<std::string> Get(const std::string& name) override;
  std::string ProgramPath() override;
  PathStyle Style() override { return PathStyle::Posix; }
};

class GLibTimers final : public Timers {
 public:
  std::unique_ptr<Timer> CreateTimer(int intervalMs, std::function<void()> onTimer) override;
};

class NoWhiteboardWindows final : public WhiteboardChannel {
 public:
  WindowHandle FindWindowOfClass(const std::string&) override { return 0; }
  SendResult SendTextMessage(WindowHandle, unsigned, const std::string&, int) override { return SendResult::Failed; }
};

// Starts the program with its argument list (no shell in between), in its folder.
class SpawnProgramStarter final : public ProgramStarter {
 public:
  void Start(const ProgramStart& start) override;
};

}  // namespace lf::client::gtk
