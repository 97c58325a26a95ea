// The restart helper's view of Windows: files, the process to wait for, starting the
// application, the update log and message boxes.
#pragma once
#ifdef _WIN32

#include <map>
#include <optional>
#include <string>

#include "restart_run.h"

namespace lf::restarter {

class Win32RestartSystem final : public RestartSystem {
 public:
  // `logPath`: the update log the engine writes (lines are appended in its shape).
  explicit Win32RestartSystem(std::string logPath) : logPath_(std::move(logPath)) {}

  bool Exists(const std::string& path) override;
  FileResult Copy(const std::string& from, const std::string& to) override;
  FileResult Move(const std::string& from, const std::string& to) override;
  FileResult Delete(const std::string& path) override;
  std::optional<std::string> Read(const std::string& path) override;
  bool WriteReplacing(const std::string& path, const std::string& bytes) override;
  void Pause(int milliseconds) override;

  bool WaitForProcessEnd(std::uint32_t processId, int timeoutMs) override;
  bool StartProgram(const std::string& program, const std::string& parameters, const std::string& folder) override;
  void AppendLog(const std::string& text) override;
  void ShowMessage(const std::string& text) override;

 private:
  std::string logPath_;
};

// Where the engine's log lies, from RESTART.INI in the user's Documents folder.
std::string UpdateLogPath();
// The components' digests of a signed update, from RESTART.INI; nothing when it names none.
std::optional<std::map<std::string, std::string>> ComponentDigests();

}  // namespace lf::restarter

#endif
