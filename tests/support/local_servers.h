// Local servers for tests: tests/servers/update_server.py (HTTP, and two silent modes for
// time-out tests), tests/servers/ftp_server.py and tests/servers/demo_platform.py (the
// teaching platform's pages), each started by a test on a free port of 127.0.0.1 and
// stopped when the LocalServer object goes away.
//
// Works in the native build and in Windows test programs under wine64. Wine starts the
// Linux python when given its Linux path, but hands back no process handle for it, so the
// servers are stopped through a stop file on both sides: the server polls for it, closes
// its sockets and removes its port file last; the caller waits for that. Each server also
// exits on its own after its lifetime, so a crashed test leaves no server behind for long.
//
// Paths: the python servers take Linux paths; this program opens files through the paths
// its own file API understands (under Wine, the Z: drive). ServerPath() and LocalPath()
// convert between the two; natively both are the identity.
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#ifndef LF_TEST_DATA
#error "LF_TEST_DATA (the tests/ folder, a Linux path) must be defined"
#endif

namespace lf::test {

enum class ServerKind {
  Http,          // update_server.py: files under the root, shaped by rules
  Ftp,           // ftp_server.py: read-only FTP of the root
  RefuseAnswer,  // accepts connections, never reads or answers (receive time-outs)
  NoAccept,      // never completes a connection (connect time-outs)
  DemoPlatform,  // demo_platform.py: the platform's pages, driven by the commands SetRules writes
};

struct ServerOptions {
  // Linux path of the folder to serve; empty: a fresh empty folder, see RootDir().
  std::string root;
  // FTP: the user that may log in, and whether anonymous login works too.
  std::string user = "tester";
  std::string password = "secret";
  bool anonymous = false;
  // The server exits on its own after this long, whatever happens to the test.
  int lifetimeSeconds = 600;
  // Further arguments for the script, e.g. {"--verbose"}.
  std::vector<std::string> extraArgs;
};

// One line of a server's request log. HTTP: the request as received. FTP: method is the
// command (USER, CWD, RETR...) and path its argument.
struct LoggedRequest {
  std::string method;
  std::string path;
  std::string query;
  std::string version;
  std::string body;
  std::map<std::string, std::string> headers;  // names as the client spelled them
  std::string raw;                             // the whole JSON line

  // The value of a header, names compared without case; empty when absent.
  [[nodiscard]] std::string Header(std::string_view name) const {
    const auto* found = FindHeader(name);
    return found ? *found : std::string();
  }
  [[nodiscard]] bool HasHeader(std::string_view name) const { return FindHeader(name) != nullptr; }

 private:
  [[nodiscard]] const std::string* FindHeader(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        return &value;
      }
    }
    return nullptr;
  }
};

namespace detail {

// A reader for the flat JSON objects the servers log: string, number and literal values,
// and one level of nested object (the headers). Throws on anything else.
class LogLineParser {
 public:
  explicit LogLineParser(std::string_view text) : text_(text) {}

  LoggedRequest Parse() {
    LoggedRequest request;
    request.raw = std::string(text_);
    Expect('{');
    if (!Consume('}')) {
      do {
        const std::string key = String();
        Expect(':');
        if (Peek() == '{') {
          auto object = Object();
          if (key == "headers") request.headers = std::move(object);
          continue;
        }
        const std::string value = Peek() == '"' ? String() : Literal();
        if (key == "method") request.method = value;
        else if (key == "path") request.path = value;
        else if (key == "query") request.query = value;
        else if (key == "version") request.version = value;
        else if (key == "body") request.body = value;
      } while (Consume(','));
      Expect('}');
    }
    return request;
  }

 private:
  std::map<std::string, std::string> Object() {
    std::map<std::string, std::string> object;
    Expect('{');
    if (Consume('}')) return object;
    do {
      std::string key = String();
      Expect(':');
      object[std::move(key)] = Peek() == '"' ? String() : Literal();
    } while (Consume(','));
    Expect('}');
    return object;
  }

  std::string String() {
    Expect('"');
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Fail();
      c = text_[pos_++];
      switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': AppendUtf8(out, CodePoint()); break;
        default: out += c; break;  // \" \\ \/
      }
    }
    Expect('"');
    return out;
  }

  std::uint32_t Hex4() {
    if (pos_ + 4 > text_.size()) Fail();
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
      else Fail();
    }
    return value;
  }

  std::uint32_t CodePoint() {
    std::uint32_t unit = Hex4();
    if (unit >= 0xD800 && unit < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
      pos_ += 2;
      const std::uint32_t low = Hex4();
      if (low >= 0xDC00 && low < 0xE000) return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      return 0xFFFD;
    }
    return (unit >= 0xD800 && unit < 0xE000) ? 0xFFFD : unit;
  }

  static void AppendUtf8(std::string& out, std::uint32_t cp) {
    auto byte = [](std::uint32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (cp < 0x80) {
      out += byte(cp);
    } else if (cp < 0x800) {
      out += byte(0xC0 | (cp >> 6));
      out += byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += byte(0xE0 | (cp >> 12));
      out += byte(0x80 | ((cp >> 6) & 0x3F));
      out += byte(0x80 | (cp & 0x3F));
    } else {
      out += byte(0xF0 | (cp >> 18));
      out += byte(0x80 | ((cp >> 12) & 0x3F));
      out += byte(0x80 | ((cp >> 6) & 0x3F));
      out += byte(0x80 | (cp & 0x3F));
    }
  }

  std::string Literal() {
    SkipSpace();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::string_view(",}] \t\r\n").find(text_[pos_]) == std::string_view::npos) ++pos_;
    if (pos_ == start) Fail();
    return std::string(text_.substr(start, pos_ - start));
  }

  void SkipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  char Peek() {
    SkipSpace();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  bool Consume(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  void Expect(char c) {
    if (!Consume(c)) Fail();
  }
  [[noreturn]] void Fail() const {
    throw std::runtime_error("unreadable server log line at " + std::to_string(pos_) + ": " + std::string(text_));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#ifdef _WIN32
inline std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

// Quotes one argument so that the receiving side's command-line splitting gives it back.
inline std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// Wine's own path conversions; absent on real Windows, where these servers cannot run.
using WineDosName = WCHAR*(CDECL*)(const char*);
using WineUnixName = char*(CDECL*)(const WCHAR*);

template <typename Fn>
Fn WineFunction(const char* name) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}
#endif

}  // namespace detail

// The path the Linux servers understand for a path this program uses.
inline std::string ServerPath(const std::filesystem::path& local) {
#ifdef _WIN32
  if (const auto toUnix = detail::WineFunction<detail::WineUnixName>("wine_get_unix_file_name")) {
    if (char* unixName = toUnix(std::filesystem::absolute(local).wstring().c_str())) {
      std::string result = unixName;
      HeapFree(GetProcessHeap(), 0, unixName);
      return result;
    }
  }
  std::string generic = local.generic_string();
  if (generic.size() >= 2 && (generic[0] == 'Z' || generic[0] == 'z') && generic[1] == ':') generic.erase(0, 2);
  return generic;
#else
  return local.string();
#endif
}

// The path this program opens for a Linux path (under Wine, through the Z: drive).
inline std::filesystem::path LocalPath(std::string_view serverPath) {
#ifdef _WIN32
  const std::string unixPath(serverPath);
  if (const auto toDos = detail::WineFunction<detail::WineDosName>("wine_get_dos_file_name")) {
    if (WCHAR* dosName = toDos(unixPath.c_str())) {
      std::filesystem::path result(dosName);
      HeapFree(GetProcessHeap(), 0, dosName);
      return result;
    }
  }
  std::wstring wide = L"Z:" + detail::Widen(unixPath);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return std::filesystem::path(wide);
#else
  return std::filesystem::path(serverPath);
#endif
}

class LocalServer {
 public:
  explicit LocalServer(ServerKind kind, ServerOptions options = {}) : kind_(kind) {
    MakeFolder();
    try {
      Start(options);
    } catch (...) {
      Stop();
      throw;
    }
  }

  ~LocalServer() { Stop(); }

  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  [[nodiscard]] std::uint16_t Port() const { return port_; }

  // "http://127.0.0.1:PORT/path" ("ftp://..." for the FTP server).
  [[nodiscard]] std::string Url(std::string_view path = "/") const {
    std::string url = (kind_ == ServerKind::Ftp ? "ftp://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
    if (path.empty() || path.front() != '/') url += '/';
    return url.append(path);
  }

  // The served folder as this program opens it: tests put their files here.
  [[nodiscard]] const std::filesystem::path& RootDir() const { return rootDir_; }

  // Replaces the HTTP server's rules (a JSON object keyed by path), or the demo platform's
  // command list; the next request sees them. Written under another name and renamed, so
  // the server never reads half a file.
  void SetRules(std::string_view json) const {
    const auto target = dir_ / "rules.json";
    const auto temp = dir_ / "rules.json.tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(json.data(), static_cast<std::streamsize>(json.size()));
      if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
#ifdef _WIN32
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
      throw std::runtime_error("cannot replace " + target.string());
#else
    std::filesystem::rename(temp, target);
#endif
  }

  // The request log, one JSON line per request in arrival order.
  [[nodiscard]] std::vector<std::string> RequestLines() const {
    std::vector<std::string> lines;
    std::istringstream in(detail::ReadWholeFile(dir_ / "requests.jsonl"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
  }

  [[nodiscard]] std::vector<LoggedRequest> Requests() const {
    std::vector<LoggedRequest> requests;
    for (const auto& line : RequestLines()) requests.push_back(detail::LogLineParser(line).Parse());
    return requests;
  }

  // Forgets the requests logged so far.
  void ClearRequests() const { std::ofstream(dir_ / "requests.jsonl", std::ios::trunc); }

  // What the server printed (errors, or every request with "--verbose").
  [[nodiscard]] std::string Output() const { return detail::ReadWholeFile(dir_ / "output.txt"); }

  // Stops the server and removes its folder; the destructor does this too.
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    std::error_code ec;
    std::ofstream(dir_ / "stop") << "stop\n";
    if (port_ != 0) {
      // The server removes its port file after its sockets are closed.
      const bool gone = WaitUntil(std::chrono::seconds(10), [&] { return !std::filesystem::exists(dir_ / "port", ec); });
      if (!gone) std::fprintf(stderr, "local server on port %u did not stop; its lifetime will end it\n", port_);
    }
#ifndef _WIN32
    if (pid_ > 0) {
      if (!WaitUntil(std::chrono::seconds(5), [&] { return Reaped(); })) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
#endif
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  void Start(const ServerOptions& options) {
    std::string root = options.root;
    if (root.empty()) {
      rootDir_ = dir_ / "root";
      std::filesystem::create_directory(rootDir_);
      root = ServerPath(rootDir_);
    } else {
      rootDir_ = LocalPath(root);
    }

    const std::string serverDir = ServerPath(dir_);
    const char* const name = kind_ == ServerKind::Ftp            ? "ftp_server.py"
                             : kind_ == ServerKind::DemoPlatform ? "demo_platform.py"
                                                                 : "update_server.py";
    const std::string script = std::string(LF_TEST_DATA) + "/servers/" + name;
    std::vector<std::string> args = {"/usr/bin/python3", script,
                                     "--root", root,
                                     "--port", "0",
                                     "--port-file", serverDir + "/port",
                                     "--stop-file", serverDir + "/stop",
                                     "--output", serverDir + "/output.txt",
                                     "--log", serverDir + "/requests.jsonl",
                                     "--lifetime", std::to_string(options.lifetimeSeconds)};
#ifndef _WIN32
    args.push_back("--exit-with-parent");
#endif
    switch (kind_) {
      case ServerKind::Http: args.insert(args.end(), {"--rules", serverDir + "/rules.json"}); break;
      case ServerKind::RefuseAnswer: args.insert(args.end(), {"--mode", "refuse-answer"}); break;
      case ServerKind::NoAccept: args.insert(args.end(), {"--mode", "no-accept"}); break;
      case ServerKind::DemoPlatform: args.insert(args.end(), {"--commands", serverDir + "/rules.json"}); break;
      case ServerKind::Ftp:
        if (!options.user.empty()) args.insert(args.end(), {"--user", options.user, "--password", options.password});
        if (options.anonymous) args.push_back("--anonymous");
        break;
    }
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());

    Spawn(args);
    WaitForPort();
  }

  template <typename Condition>
  static bool WaitUntil(std::chrono::milliseconds limit, Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // A folder of its own for the port, stop, rules, log and output files, on a path that
  // both this program and the Linux server can reach.
  void MakeFolder() {
#ifdef _WIN32
    const std::filesystem::path base = LocalPath("/tmp");
#else
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = (tmp && *tmp) ? tmp : "/tmp";
#endif
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "lf-server-%08x", static_cast<unsigned>(entropy()));
      if (std::filesystem::create_directory(base / name)) {
        dir_ = base / name;
        return;
      }
    }
    throw std::runtime_error("cannot make a folder for a local server under " + base.string());
  }

  void Spawn(const std::vector<std::string>& args) {
#ifdef _WIN32
    // Wine runs a Linux program given by its path, but returns no process handle or id.
    std::wstring commandLine;
    for (const auto& arg : args) {
      if (!commandLine.empty()) commandLine += L' ';
      commandLine += detail::QuoteArgument(detail::Widen(arg));
    }
    const std::wstring program = LocalPath(args.front()).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
      throw std::runtime_error("cannot start " + args.front() + ": error " + std::to_string(GetLastError()));
    }
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
#else
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + args.front() + ": " + std::generic_category().message(error));
#endif
  }

#ifndef _WIN32
  bool Reaped() {
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) != 0;
  }
#endif

  void WaitForPort() {
    const auto portFile = dir_ / "port";
    const auto failedFile = dir_ / "port.failed";
    std::string failure = "did not start in 10 s";
    WaitUntil(std::chrono::seconds(10), [&] {
      std::error_code ec;
      if (std::filesystem::exists(portFile, ec)) {
        port_ = static_cast<std::uint16_t>(std::stoul(detail::ReadWholeFile(portFile)));
        return true;
      }
      if (std::filesystem::exists(failedFile, ec)) {
        failure = "failed to start";
        return true;
      }
#ifndef _WIN32
      if (Reaped()) {
        pid_ = -1;
        failure = "exited before listening";
        return true;
      }
#endif
      return false;
    });
    if (port_ == 0) {
      const std::string output = Output();
      throw std::runtime_error("local server " + failure + (output.empty() ? std::string() : ":\n" + output));
    }
  }

  ServerKind kind_;
  std::filesystem::path dir_;
  std::filesystem::path rootDir_;
  std::uint16_t port_ = 0;
  bool stopped_ = false;
#ifndef _WIN32
  pid_t pid_ = -1;
#endif
};

}  // namespace lf::test
