// One run of the restart helper: wait for the updating program to end, finish or undo an
// interrupted earlier run, replace the components as one transaction, start the
// application again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "file_transaction.h"

namespace lf::restarter {

// How long the helper waits for the updating program to end before it gives up.
constexpr int kProcessWaitMs = 120000;

// What a run needs of the system besides files.
class RestartSystem : public FileSystem {
 public:
  // True when the process has ended (or never existed) within the time.
  virtual bool WaitForProcessEnd(std::uint32_t processId, int timeoutMs) = 0;
  // Starts a program with parameters in a folder, without waiting; false when it fails.
  virtual bool StartProgram(const std::string& program, const std::string& parameters, const std::string& folder) = 0;
  // Appends a line to the update log (only called when the engine logs).
  virtual void AppendLog(const std::string& text) = 0;
  // Tells the user something that needs their attention.
  virtual void ShowMessage(const std::string& text) = 0;
};

enum RestartExit : int {
  kExitNewStarted = 0,      // new files in place (or none to place) and the application started
  kExitOldStarted = 1,      // rolled back; the old application started
  kExitBadCommandLine = 2,  // not started the way the engine starts it; nothing changed
  kExitStillRunning = 3,    // the updating program did not end; nothing changed
  kExitBroken = 4,          // a rollback failed; the journal is kept for the next run
  kExitNotStarted = 5,      // files handled, but the application could not be started
};

struct RestartSettings {
  int processWaitMs = kProcessWaitMs;
  // A signed update's components by name with their SHA-256 (hexadecimal): every
  // component must be listed and match before anything is replaced. Nothing: the update
  // was not signed.
  std::optional<std::map<std::string, std::string>> componentDigests;
  FileTransaction::Checkpoint checkpoint;  // tests stop the helper at a named step
};

// `arguments` is the command line after the program's own name.
int RunRestart(RestartSystem& system, std::string_view arguments, const RestartSettings& settings = {});

// The folder part of a path, without its trailing separator; "." for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace lf::restarter
