// Processes, the shell, resources and a file-backed stand-in for the registry on POSIX
// systems.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "common/ini.h"
#include "engine/platform.h"
#include "native_path.h"

// Passed to posix_spawnp so that every spawned program inherits this process's environment.
extern char** environ;

namespace lf::platform {
namespace {

// Splits a command line the way Windows programs split theirs: blanks separate
// arguments, double quotes group them, and a backslash before a quote escapes it.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  // Splits on blanks outside quotes. For example, a "b c" \"d gives three arguments: a, b c, and
  // "d. A backslash that is not before a quote stays as it is.
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false;
  // Marks that an argument has begun, so a pair of empty quotes still yields an empty argument,
  // while runs of blanks yield none.
  bool any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      current += '"';
      ++i;
      any = true;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

// Starts the program without waiting for it and gives its process id, or nothing when the list is
// empty or the start fails.
std::optional<pid_t> Spawn(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  std::vector<std::string> native;
  for (const auto& a : args) native.push_back(a);
  // Only the program path gets "\" turned into "/"; the arguments reach the program exactly as
  // given.
  native[0] = NativePath(native[0]);
  std::vector<char*> argv;
  for (auto& a : native) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH when the name has no "/", and a nonzero return is its error number.
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  return pid;
}

// The registry stand-in: one INI file, a section per key ("HKCU\\key").
std::mutex g_registryMutex;

// The variable LF_REGISTRY_FILE wins, then XDG_CONFIG_HOME, then $HOME/.config, then ./.config. A
// variable set to the empty string counts as unset.
std::string RegistryFile() {
  if (const char* f = std::getenv("LF_REGISTRY_FILE"); f && *f) return f;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string base = config && *config ? config : std::string(home ? home : ".") + "/.config";
  return base + "/lfedu-registry.ini";
}

// Leading backslashes are dropped so that "\Software\A" and "Software\A" share one section. For
// example, LocalMachine with "\Software\A" gives "HKLM\Software\A".
std::string RegistrySection(RegistryRoot root, const std::string& key) {
  std::string k = key;
  while (!k.empty() && k.front() == '\\') k.erase(0, 1);
  return (root == RegistryRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + k;
}

}  // namespace

int ShellOpen(const std::string& file, const std::string& parameters, const std::string&, bool) {
  // Programs are started directly; anything else goes to the desktop's opener.
  std::vector<std::string> args;
  const std::string native = NativePath(file);
  // An executable path is started itself, and its parameters follow it as arguments.
  if (::access(native.c_str(), X_OK) == 0) {
    args.push_back(file);
  } else {
    args = {"xdg-open", file};
  }
  for (auto& p : SplitCommandLine(parameters)) args.push_back(p);
  return Spawn(args) ? 42 : 2;  // above 32 means success, as the shell answers
}

bool StartCommandLine(const std::string& commandLine) { return Spawn(SplitCommandLine(commandLine)).has_value(); }

// Retries waitpid when a signal interrupts it. A normal exit gives its code; a child killed by
// signal 9 gives 128 + 9 = 137.
std::optional<std::uint32_t> RunAndWait(const std::string& commandLine, bool) {
  const auto pid = Spawn(SplitCommandLine(commandLine));
  if (!pid) return std::nullopt;
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

// Native programs carry no embedded helper programs.
std::optional<std::string> ProgramResource(const std::string&) { return std::nullopt; }

std::optional<std::string> RegistryGetString(RegistryRoot root, const std::string& key, const std::string& name) {
  std::lock_guard lock(g_registryMutex);
  // A missing or unreadable file reads as no value.
  const auto bytes = ReadWholeFile(RegistryFile());
  if (!bytes) return std::nullopt;
  return IniDocument::Parse(*bytes).Read(RegistrySection(root, key), name);
}

// Reads, changes and rewrites the whole file under the mutex, so that two writers in this process
// never drop each other's value. A missing file starts as an empty document, and the file is
// always written back as UTF-8 with a BOM.
bool RegistrySetString(RegistryRoot root, const std::string& key, const std::string& name, const std::string& value) {
  std::lock_guard lock(g_registryMutex);
  const std::string file = RegistryFile();
  IniDocument doc = IniDocument::Parse(ReadWholeFile(file).value_or(""));
  doc.SetEncoding(TextEncoding::Utf8Bom);
  doc.WriteString(RegistrySection(root, key), name, value);
  return WriteWholeFile(file, doc.Serialize());
}

// Always reports a configured connection; the two autodial calls below succeed without doing
// anything.
int InternetGetConnectedState(std::uint32_t& flags) {
  flags = 0x40;  // INTERNET_CONNECTION_CONFIGURED
  return 1;
}
int InternetAutodial(std::uint32_t) { return 1; }
int InternetAutodialHangup() { return 1; }

}  // namespace lf::platform
