// LocalServer starts each kind of local server, a client reaches it over a plain socket,
// and the server is gone once the object is. Runs natively and under wine64.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "local_servers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace lf::test {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
using SocketHandle = SOCKET;
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
void CloseSocket(SocketHandle s) { closesocket(s); }
#else
using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;
void CloseSocket(SocketHandle s) { close(s); }
#endif

// A TCP connection to 127.0.0.1, just enough of a client to talk HTTP and FTP.
class Connection {
 public:
  // Connects, giving up after `limit`; Connected() says whether it worked.
  explicit Connection(std::uint16_t port, std::chrono::milliseconds limit = 5s) {
#ifdef _WIN32
    // A function-local static runs WSAStartup once per process; if it fails, every Connection
    // stays unconnected.
    static const bool started = [] {
      WSADATA data;
      return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return;
#endif
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ == kNoSocket) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Non-blocking mode makes connect return at once, so the wait below can be bounded by `limit`
    // instead of the system's own connect timeout.
    SetBlocking(false);
    const int result = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A connect that has not finished becomes writable both on success and on failure, so the
    // pending SO_ERROR must also be zero; a timeout, a refusal or a poll error all leave the
    // object unconnected.
    if (result != 0 && !(WaitFor(POLLOUT, limit) && SocketError() == 0)) {
      CloseSocket(socket_);
      socket_ = kNoSocket;
      return;
    }
    // Blocking again, so Send and recv wait normally; the reads bound their waits through
    // ReadableWithin.
    SetBlocking(true);
  }
  ~Connection() {
    if (socket_ != kNoSocket) CloseSocket(socket_);
  }
  // Copying is deleted because the destructor closes the socket, and two copies would close the
  // same handle.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] bool Connected() const { return socket_ != kNoSocket; }

  void Send(std::string_view text) {
    while (!text.empty()) {
      // The length is cast to int because the Windows send takes an int. The loop resends the rest
      // after a partial send and stops on an error or a zero return, leaving the rest unsent.
      const auto sent = ::send(socket_, text.data(), static_cast<int>(text.size()), 0);
      if (sent <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // True when a byte (or the end of the stream) arrives within `limit`.
  bool ReadableWithin(std::chrono::milliseconds limit) { return WaitFor(POLLIN, limit); }

  // Up to and without the line end; empty at the end of the stream or after 10 s of silence.
  std::string ReadLine() {
    std::string line;
    char c = 0;
    // Reads one byte at a time so nothing past the line end is taken from the socket, leaving the
    // next reply in place; "230 OK\r\n" gives "230 OK".
    while (ReadableWithin(10s) && ::recv(socket_, &c, 1, 0) == 1) {
      if (c == '\n') break;
      if (c != '\r') line += c;
    }
    return line;
  }

  // Everything until the peer closes.
  std::string ReadAll() {
    std::string all;
    char buffer[4096];
    // recv returns 0 once the peer closes, which ends the loop; ten seconds without data end it as
    // well.
    while (ReadableWithin(10s)) {
      const auto got = ::recv(socket_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      all.append(buffer, static_cast<std::size_t>(got));
    }
    return all;
  }

 private:
  void SetBlocking(bool blocking) {
#ifdef _WIN32
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(socket_, FIONBIO, &nonBlocking);
#else
    const int flags = fcntl(socket_, F_GETFL, 0);
    fcntl(socket_, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
#endif
  }

  // True only when poll reports one ready entry; a timeout (0) or an error (-1) gives false. Error
  // and hang-up conditions also count as ready.
  bool WaitFor(short events, std::chrono::milliseconds limit) {
#ifdef _WIN32
    WSAPOLLFD entry{socket_, events, 0};
    return WSAPoll(&entry, 1, static_cast<int>(limit.count())) == 1;
#else
    pollfd entry{socket_, events, 0};
    return poll(&entry, 1, static_cast<int>(limit.count())) == 1;
#endif
  }

  // SO_ERROR returns the result of the pending non-blocking connect.
  int SocketError() {
    int error = 0;
#ifdef _WIN32
    int length = sizeof error;
    getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
#else
    socklen_t length = sizeof error;
    getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length);
#endif
    return error;
  }

  SocketHandle socket_ = kNoSocket;
};

struct HttpAnswer {
  std::string statusLine;
  std::string body;
};

// "Connection: close" makes the server end the stream, so ReadAll returns the whole answer. If
// connecting fails, both fields are empty.
HttpAnswer HttpGet(std::uint16_t port, std::string_view target) {
  Connection connection(port);
  if (!connection.Connected()) return {};
  connection.Send("GET " + std::string(target) +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: lf-support-test\r\nConnection: close\r\n\r\n");
  const std::string answer = connection.ReadAll();
  // "HTTP/1.1 200 OK\r\nA: b\r\n\r\nhello\n" splits into "HTTP/1.1 200 OK" and "hello\n". Without
  // a blank line the whole answer becomes the status line.
  const auto lineEnd = answer.find("\r\n");
  const auto headEnd = answer.find("\r\n\r\n");
  if (lineEnd == std::string::npos || headEnd == std::string::npos) return {answer, {}};
  return {answer.substr(0, lineEnd), answer.substr(headEnd + 4)};
}

// An FTP reply, continuation lines skipped: "230 Login successful."
std::string FtpReply(Connection& control) {
  std::string line = control.ReadLine();
  // A multi-line reply such as "220-Hi" … "220 Ready" is read up to the line starting with the
  // same code and a space. An empty line, meaning end of stream or silence, also stops the loop.
  while (line.size() > 3 && line[3] == '-') {
    const std::string code = line.substr(0, 3);
    do {
      line = control.ReadLine();
    } while (!line.empty() && line.rfind(code + " ", 0) != 0);
  }
  return line;
}

std::string FtpCommand(Connection& control, const std::string& command) {
  control.Send(command + "\r\n");
  return FtpReply(control);
}

// Logs in, fetches one file in passive mode; the file's bytes, or nothing when a step fails
// (the failing reply is left in `lastReply`).
std::optional<std::string> FtpFetch(std::uint16_t port, const std::string& user, const std::string& password,
                                    const std::string& file, std::string& lastReply) {
  Connection control(port);
  if (!control.Connected()) return std::nullopt;
  // Each step checks the reply code's prefix, and the assignment keeps the reply for the caller on
  // failure.
  if ((lastReply = FtpReply(control)).rfind("220", 0) != 0) return std::nullopt;
  if ((lastReply = FtpCommand(control, "USER " + user)).rfind("331", 0) != 0) return std::nullopt;
  if ((lastReply = FtpCommand(control, "PASS " + password)).rfind("230", 0) != 0) return std::nullopt;
  if ((lastReply = FtpCommand(control, "TYPE I")).rfind("200", 0) != 0) return std::nullopt;
  if ((lastReply = FtpCommand(control, "PASV")).rfind("227", 0) != 0) return std::nullopt;
  // 227 Entering passive mode (127,0,0,1,p1,p2).
  unsigned h1 = 0, h2 = 0, h3 = 0, h4 = 0, p1 = 0, p2 = 0;
  // The host numbers are parsed but not used, since Connection always dials 127.0.0.1. The port is
  // p1*256+p2, so (127,0,0,1,195,80) gives 195*256+80 = 50000.
  const auto open = lastReply.find('(');
  if (open == std::string::npos ||
      std::sscanf(lastReply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6) {
    return std::nullopt;
  }
  // The data connection opens before RETR, so the server has somewhere to send the file once the
  // transfer starts.
  Connection data(static_cast<std::uint16_t>(p1 * 256 + p2));
  if (!data.Connected()) return std::nullopt;
  // Any 1xx preliminary reply, such as 150, counts as the transfer starting.
  if ((lastReply = FtpCommand(control, "RETR " + file)).rfind("1", 0) != 0) return std::nullopt;
  // The file ends when the server closes the data connection; only after that is the 226
  // completion reply read from the control connection.
  std::string content = data.ReadAll();
  if ((lastReply = FtpReply(control)).rfind("226", 0) != 0) return std::nullopt;
  return content;
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  // Binary mode writes "\r\n" unchanged on Windows, which the FTP test compares byte for byte.
  std::ofstream out(path, std::ios::binary);
  out << content;
}

TEST(LocalServer, HttpServesFilesAndRulesAndLogsEachRequest) {
  LocalServer server(ServerKind::Http);
  WriteFile(server.RootDir() / "hello.txt", "hello\n");
  server.SetRules(R"({"/greeting": {"body": "hi \u4f60\u597d"}, "/gone": {"status": 410}})");

  // Url is expected to add the missing leading slash, while the FTP test's "/sub/update.ini" keeps
  // a single slash.
  EXPECT_EQ(server.Url("a/b.ini"), "http://127.0.0.1:" + std::to_string(server.Port()) + "/a/b.ini");

  struct Case {
    const char* target;
    const char* statusLine;
    std::string body;
  };
  // The query "?v=2" must not stop the file from being found; a path with no file and no rule is
  // expected to give 404.
  const Case cases[] = {
      {"/hello.txt?v=2", "HTTP/1.1 200 OK", "hello\n"},
      {"/greeting", "HTTP/1.1 200 OK", "hi \xe4\xbd\xa0\xe5\xa5\xbd"},
      {"/gone", "HTTP/1.1 410 Gone", "410 Gone\n"},
      {"/missing.txt", "HTTP/1.1 404 Not Found", "404 Not Found\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto answer = HttpGet(server.Port(), c.target);
    EXPECT_EQ(answer.statusLine, c.statusLine);
    EXPECT_EQ(answer.body, c.body);
  }

  const auto requests = server.Requests();
  // Each HttpGet is expected to log exactly one request, in order, so requests[3] is the
  // "/missing.txt" one.
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/hello.txt");
  EXPECT_EQ(requests[0].query, "v=2");
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  // The client sent "User-Agent", so the test expects Header to match names regardless of case.
  EXPECT_EQ(requests[0].Header("user-agent"), "lf-support-test");
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
  EXPECT_EQ(requests[3].path, "/missing.txt");

  server.ClearRequests();
  EXPECT_TRUE(server.Requests().empty());
}

TEST(LocalServer, FtpServesTheRootToItsUserAndAnonymousWhenAllowed) {
  ServerOptions options;
  options.user = "teacher";
  options.password = "pw";
  options.anonymous = true;
  LocalServer server(ServerKind::Ftp, options);
  std::filesystem::create_directory(server.RootDir() / "sub");
  WriteFile(server.RootDir() / "sub" / "update.ini", "[update]\r\n");
  EXPECT_EQ(server.Url("/sub/update.ini"), "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/sub/update.ini");

  struct Case {
    const char* user;
    const char* password;
    bool works;
  };
  // The wrong password is expected to fail at PASS with 530, which FtpFetch leaves in `reply`.
  for (const Case& c : {Case{"teacher", "pw", true}, Case{"anonymous", "a@b", true}, Case{"teacher", "wrong", false}}) {
    SCOPED_TRACE(std::string(c.user) + ":" + c.password);
    std::string reply;
    const auto content = FtpFetch(server.Port(), c.user, c.password, "/sub/update.ini", reply);
    EXPECT_EQ(content.has_value(), c.works) << reply;
    if (c.works) {
      EXPECT_EQ(content.value_or(""), "[update]\r\n");
    } else {
      EXPECT_EQ(reply.substr(0, 3), "530");
    }
  }

  // FTP commands are logged as requests, with the verb as method and the argument as path; the
  // first is the first case's USER.
  const auto commands = server.Requests();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front().method, "USER");
  EXPECT_EQ(commands.front().path, "teacher");
}

// RefuseAnswer accepts but is expected never to answer. NoAccept is expected to leave the connect
// unfinished within 500 ms.
TEST(LocalServer, SilentModesHoldTheClient) {
  {
    LocalServer server(ServerKind::RefuseAnswer);
    Connection connection(server.Port());
    ASSERT_TRUE(connection.Connected());
    connection.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_FALSE(connection.ReadableWithin(500ms));
  }
  {
    LocalServer server(ServerKind::NoAccept);
    const Connection connection(server.Port(), 500ms);
    EXPECT_FALSE(connection.Connected());
  }
}

TEST(LocalServer, EveryKindStopsWithItsObject) {
  for (const auto kind : {ServerKind::Http, ServerKind::Ftp, ServerKind::RefuseAnswer, ServerKind::NoAccept}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::uint16_t port = 0;
    std::filesystem::path root;
    {
      LocalServer server(kind);
      port = server.Port();
      root = server.RootDir();
      ASSERT_NE(port, 0);
    }
    // After destruction, connecting to the old port must fail, and the folder holding RootDir must
    // be gone.
    EXPECT_FALSE(Connection(port, 1s).Connected()) << "still listening on " << port;
    EXPECT_FALSE(std::filesystem::exists(root.parent_path()));
  }
}

TEST(LocalServer, StartFailureCarriesTheServersMessage) {
  ServerOptions options;
  // The expected error text names "--anonymous", which shows the server's own start-up message
  // reaches the exception.
  options.user.clear();  // neither a user nor anonymous access
  try {
    LocalServer server(ServerKind::Ftp, options);
    FAIL() << "started on port " << server.Port();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("--anonymous"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lf::test
