// What the client core asks of the system, in small interfaces that each program (and
// each test) implements: registry values, files, the environment, timers, the
// whiteboard program's channel, program starts and the update check.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lf::client {

// Registry. Keys under HKEY_LOCAL_MACHINE are read in the 32-bit view, read only; keys
// under HKEY_CURRENT_USER are opened for writing and created when missing.
class Registry {
 public:
  virtual ~Registry() = default;

  struct Read {
    bool keyOpened = false;            // the key exists and opened for reading
    std::optional<std::string> value;  // the text value, when the key holds one
  };
  virtual Read ReadMachineString(const std::string& key, const std::string& name) = 0;
  // False when the key cannot be opened or created or the value cannot be written.
  virtual bool WriteUserString(const std::string& key, const std::string& name, const std::string& value) = 0;
  virtual bool WriteUserDword(const std::string& key, const std::string& name, std::uint32_t value) = 0;
};

// Files and folders, by the platform's own paths.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool FileExists(const std::string& path) = 0;       // an existing file, not a folder
  virtual bool DirectoryExists(const std::string& path) = 0;  // an existing folder
  virtual bool CreateDirectory(const std::string& path) = 0;  // one level; false when it fails
  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
  // Creates or replaces the file with these bytes; false when that fails.
  virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
};

// How the platform writes paths.
enum class PathStyle { Windows, Posix };

// The process environment.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  // Full path of the running program's executable.
  virtual std::string ProgramPath() = 0;
  virtual PathStyle Style() = 0;
};

// A timer of the user-interface thread: fires every interval while enabled.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Enabled() const = 0;
};

class Timers {
 public:
  virtual ~Timers() = default;
  // A stopped timer; `onTimer` runs on the user-interface thread. The timer must not
  // fire after it is destroyed.
  virtual std::unique_ptr<Timer> CreateTimer(int intervalMs, std::function<void()> onTimer) = 0;
};

// The running whiteboard program and program starts.
class WhiteboardChannel {
 public:
  virtual ~WhiteboardChannel() = default;
  using WindowHandle = std::uintptr_t;  // 0: none

  // The top-level window of class "LFTMainFrame", whatever its title; 0 when none.
  virtual WindowHandle FindWindowOfClass(const std::string& windowClass) = 0;

  enum class SendResult { Handled, TimedOut, Failed };
  // Sends a window message and waits for it to be handled, at most `timeoutMs`.
  // lParam is the address of the caller's own copy of `text`.
  virtual SendResult SendTextMessage(WindowHandle window, unsigned message, const std::string& text,
                                     int timeoutMs) = 0;
};

// A program start through the shell (verb "open"); the client does not look at the
// outcome.
struct ProgramStart {
  std::string file;
  // Each argument as the program receives it, and the same as a Windows command-line
  // tail (every argument quoted by QuoteWindowsArgument, joined by blanks; empty for none).
  std::vector<std::string> arguments;
  std::string parameters;
  std::string directory;    // the working folder; empty: the caller's
  bool showNormal = false;  // SW_SHOWNORMAL rather than SW_SHOW
};

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  virtual void Start(const ProgramStart& start) = 0;
};

// The update check at login: whether the update server announces a newer version. May
// throw; the caller swallows every error.
class UpdateCheck {
 public:
  virtual ~UpdateCheck() = default;
  virtual bool NewVersionAvailable() = 0;
};

// Every seam the core uses, borrowed from the program for the life of the client.
struct Seams {
  Registry& registry;
  FileSystem& files;
  Environment& environment;
  Timers& timers;
  WhiteboardChannel& whiteboard;
  ProgramStarter& starter;
  UpdateCheck& updateCheck;
};

}  // namespace lf::client
