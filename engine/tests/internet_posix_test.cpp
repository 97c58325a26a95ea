// The libcurl backend of the Internet library against the local HTTP and FTP servers:
// bodies byte for byte, status codes, request headers, the error codes of failures and
// time-outs, FTP logins, folders, listings and files, and form posts.
#ifndef _WIN32

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../../tests/support/local_servers.h"
#include "../platform/posix/ftp_listing.h"
#include "engine/base64.h"
#include "engine/platform.h"

namespace lf::platform {
namespace {

using lf::test::LocalServer;
using lf::test::ServerKind;
using lf::test::ServerOptions;
using Clock = std::chrono::steady_clock;

// Each byte is the low 8 bits of one draw from a generator seeded with `seed`, so the same size
// and seed always give the same bytes. That lets the test compare what the server sends against
// what it wrote, and seeds 1, 2 and 3 keep the three test files different.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Parent folders are created first so nested paths such as dir/final.txt can be written. Binary
// mode keeps every byte unchanged, and the temporary stream closes at the end of the statement, so
// the file is complete before the server serves it.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ok turns false only when a Read call fails; body then keeps the bytes that arrived before the
// failure, which the failure tests count.
struct ReadResult {
  bool ok = true;
  std::string body;
};

// Reads a request to its end (or its failure) in chunks of `chunk` bytes.
ReadResult ReadAll(InternetRequest& request, std::size_t chunk = 4096) {
  ReadResult result;
  std::vector<char> buffer(chunk);
  for (;;) {
    std::size_t got = 0;
    // A failed Read ends the loop at once and keeps the bytes already appended.
    if (!request.Read(buffer.data(), buffer.size(), got)) {
      result.ok = false;
      return result;
    }
    // The backend must never report more bytes than the caller's buffer holds, whatever chunk size
    // is used.
    EXPECT_LE(got, chunk);
    // A successful Read of zero bytes marks the end, so an empty body (the 304 case) comes back as
    // ok with an empty string.
    if (got == 0) return result;
    result.body.append(buffer.data(), got);
  }
}

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t ClosedPort() {
  // Binding to port 0 makes the kernel pick a free loopback port, getsockname reads which one, and
  // closing without listen leaves nothing there, so connections to it are refused unless another
  // socket takes the port meanwhile.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Zero limits are what most tests use; the failure tests pass 300 ms limits here. EXPECT_NE is
// used because gtest's ASSERT macros can only be used in functions returning void.
std::unique_ptr<InternetSession> Session(int connectMs = 0, int receiveMs = 0) {
  SessionOptions options;
  options.agent = "LFeduApp-Test/1.0";
  options.connectTimeoutMs = connectMs;
  options.receiveTimeoutMs = receiveMs;
  auto session = OpenInternetSession(options);
  EXPECT_NE(session, nullptr);
  return session;
}

constexpr std::uint32_t kGetFlags = kFlagReload | kFlagNoCacheWrite | kFlagPragmaNoCache;

// ---- HTTP ------------------------------------------------------------------------------

class InternetHttp : public ::testing::Test {
 protected:
  // One HTTP server serves every test of the suite: it is created before the first test, and its
  // files and path rules are written once. The server's request log is shared, so tests that count
  // requests clear it first or filter it by path.
  static void SetUpTestSuite() {
    server_ = new LocalServer(ServerKind::Http);
    // Larger than the backend's body buffer, so the transfer is held back and resumed.
    big_ = RandomBytes(3 * 1024 * 1024 + 123, 1);
    // Read one byte at a time in the chunk test, giving 50000 Read calls.
    small_ = RandomBytes(50000, 2);
    WriteFile(server_->RootDir() / "big.bin", big_);
    WriteFile(server_->RootDir() / "small.bin", small_);
    // The last stop of the /one, /two, /three redirect chain.
    WriteFile(server_->RootDir() / "dir" / "final.txt", "the end of the chain\n");
    // The rules are a JSON object keyed by path. The x, c and s bodies are built by splicing
    // std::string runs between raw literals. A delay or chunk_delay of 5 is far beyond the 300 ms
    // receive limit the failure test uses.
    server_->SetRules(R"({
      "/nolength.bin": {"no_length": true, "body": "no length given, the close ends it"},
      "/slow.bin": {"chunk_delay": 0.02, "body": ")" + std::string(20000, 'x') + R"("},
      "/one": {"redirect": "/two", "code": 301},
      "/two": {"redirect": "/three", "code": 302},
      "/three": {"redirect": "/dir/final.txt", "code": 307},
      "/gone": {"redirect": "/missing.bin", "code": 302},
      "/cached.ini": {"not_modified": true},
      "/broken": {"status": 500},
      "/secret.ini": {"auth": "user:pw", "body": "secret contents"},
      "/cut.bin": {"truncate": 1000, "body": ")" + std::string(5000, 'c') + R"("},
      "/stall.bin": {"chunk_delay": 5, "body": ")" + std::string(10000, 's') + R"("},
      "/late.bin": {"delay": 5, "body": "late"}
    })");
  }
  // Runs after the last test of the suite and frees the shared server.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Shared by all tests of the suite and set only in SetUpTestSuite, so the tests must not replace
  // them.
  static LocalServer* server_;
  static std::string big_;
  static std::string small_;
};
LocalServer* InternetHttp::server_ = nullptr;
std::string InternetHttp::big_;
std::string InternetHttp::small_;

TEST_F(InternetHttp, BodiesArriveWholeInTheCallersChunks) {
  struct Case {
    const char* path;
    std::size_t chunk;
    std::string expected;
    bool hasLength;
  };
  // A chunk of 7777 does not divide the big file, so the last Read is partial. /nolength.bin is
  // sent without a Content-Length, and /one reaches 200 only after three redirects.
  const std::vector<Case> cases = {
      {"/big.bin", 4096, big_, true},
      {"/big.bin", 7777, big_, true},
      {"/small.bin", 1, small_, true},
      {"/nolength.bin", 4096, "no length given, the close ends it", false},
      {"/slow.bin", 4096, std::string(20000, 'x'), true},
      {"/one", 4096, "the end of the chain\n", true},
  };
  // A single session serves every case, one request after another.
  auto session = Session();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in chunks of " + std::to_string(c.chunk));
    auto request = session->OpenUrl(server_->Url(c.path), "", kGetFlags);
    ASSERT_NE(request, nullptr) << LastError();
    EXPECT_EQ(request->StatusCode(), 200u);
    // The big file is 3 * 1024 * 1024 + 123 = 3145851 bytes, well within uint32.
    const auto length = static_cast<std::uint32_t>(c.expected.size());
    // Only responses with a length header give a ContentLength; the close-delimited body gives
    // nullopt.
    EXPECT_EQ(request->ContentLength(), c.hasLength ? std::optional<std::uint32_t>(length) : std::nullopt);
    const auto result = ReadAll(*request, c.chunk);
    EXPECT_TRUE(result.ok) << LastError();
    // The bodies are compared with ==, so a mismatch prints only the two sizes and not megabytes
    // of random bytes.
    EXPECT_TRUE(result.body == c.expected) << "got " << result.body.size() << " of " << c.expected.size() << " bytes";
  }
  // The redirect chain was followed by the backend: four requests, one after the other.
  std::vector<std::string> chain;
  // This test does not clear the log, so the chain is picked out by path; the expected list holds
  // only while no other test in the suite requests these four paths.
  for (const auto& r : server_->Requests())
    if (r.path == "/one" || r.path == "/two" || r.path == "/three" || r.path == "/dir/final.txt") chain.push_back(r.path);
  EXPECT_EQ(chain, (std::vector<std::string>{"/one", "/two", "/three", "/dir/final.txt"}));
}

TEST_F(InternetHttp, FinalStatusIsReturnedNotAnError) {
  struct Case {
    const char* path;
    std::string headers;
    std::uint32_t status;
    std::string body;
  };
  // Each header block ends with an empty line (\r\n\r\n), the same as the extra headers in the
  // other tests.
  const std::string goodAuth = "Authorization: Basic " + Base64Encode("user:pw") + "\r\n\r\n";
  const std::string badAuth = "Authorization: Basic " + Base64Encode("user:wrong") + "\r\n\r\n";
  // The not_modified rule gives a 304 with no body, so an empty read is expected. A redirect to a
  // missing file ends at that file's 404.
  const std::vector<Case> cases = {
      {"/cached.ini", "", 304, ""},
      {"/missing.bin", "", 404, "404 Not Found\n"},
      {"/gone", "", 404, "404 Not Found\n"},  // a redirection to a missing file
      {"/broken", "", 500, "500 Internal Server Error\n"},
      {"/secret.ini", "", 401, "401 Unauthorized\n"},
      {"/secret.ini", badAuth, 401, "401 Unauthorized\n"},
      {"/secret.ini", goodAuth, 200, "secret contents"},
  };
  auto session = Session();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.headers);
    auto request = session->OpenUrl(server_->Url(c.path), c.headers, kGetFlags);
    ASSERT_NE(request, nullptr) << LastError();
    // A non-2xx answer still opens the request: the code comes from StatusCode and the body is the
    // server's own error text, which reads without failure.
    EXPECT_EQ(request->StatusCode(), c.status);
    const auto result = ReadAll(*request);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, c.body);
  }
}

TEST_F(InternetHttp, RequestCarriesAgentCacheHeadersAndExtraHeaders) {
  // Cleared so that exactly the two requests of this test are counted below.
  server_->ClearRequests();
  auto session = Session();
  // The header block is passed through as given, so the server must see both lines unchanged.
  const std::string extra = "X-First: one\r\nAuthorization: Basic dXNlcjpwdw==\r\n\r\n";
  // The first run uses the no-cache flags and the second uses none, which is why requests[0] and
  // requests[1] differ below.
  for (const std::uint32_t flags : {kGetFlags, 0u}) {
    // The query string names the flags, so each logged request shows which run sent it.
    auto request = session->OpenUrl(server_->Url("/small.bin") + "?flags=" + std::to_string(flags), extra, flags);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(ReadAll(*request).ok);
  }
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    SCOPED_TRACE(r.raw);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.Header("User-Agent"), "LFeduApp-Test/1.0");
    EXPECT_EQ(r.Header("X-First"), "one");
    EXPECT_EQ(r.Header("Authorization"), "Basic dXNlcjpwdw==");
    EXPECT_FALSE(r.HasHeader("Accept-Encoding"));  // bodies arrive as stored
  }
  // Only the request opened with kGetFlags carries the two no-cache headers.
  EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
  EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
  EXPECT_FALSE(requests[1].HasHeader("Pragma"));
  EXPECT_FALSE(requests[1].HasHeader("Cache-Control"));
}

TEST_F(InternetHttp, ProxyGetsTheRequestAndItsOwnCredentials) {
  // The update server answers a proxy-form request ("GET http://host/path") from its
  // files, so it stands in for a proxy here.
  const std::string proxy = "127.0.0.1:" + std::to_string(server_->Port());
  struct Case {
    std::string list;
    bool viaProxy;
  };
  // The list may be a bare host:port, a URL, or scheme=host entries, where the http= entry is
  // chosen over the ftp= one. A list with only an https entry leaves http requests unproxied.
  const std::vector<Case> cases = {
      {proxy, true},
      {"http://" + proxy, true},
      {"ftp=127.0.0.1:9 http=" + proxy, true},
      {"https=" + proxy, false},  // no entry for http: straight to the (unknown) host
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    server_->ClearRequests();
    SessionOptions options;
    options.proxy = c.list;
    options.proxyUser = "puser";
    options.proxyPassword = "ppw";
    // A new session is opened for each case because the proxy is a session option.
    auto session = OpenInternetSession(options);
    ASSERT_NE(session, nullptr);
    // The .invalid host cannot resolve, so only a proxy can answer this URL; in the direct case
    // the open fails and the server sees nothing.
    auto request = session->OpenUrl("http://update.example.invalid/small.bin", "", kGetFlags);
    if (!c.viaProxy) {
      EXPECT_EQ(request, nullptr);
      EXPECT_EQ(LastError(), kErrorNameNotResolved);
      EXPECT_TRUE(server_->Requests().empty());
      continue;
    }
    ASSERT_NE(request, nullptr) << LastError();
    EXPECT_TRUE(ReadAll(*request).body == small_);
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The proxy request keeps the target host in Host.
    EXPECT_EQ(requests[0].Header("Host"), "update.example.invalid");
    // The proxy credentials go only in Proxy-Authorization, as Basic over "puser:ppw", and never
    // in Authorization.
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "Basic " + Base64Encode("puser:ppw"));
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
  }
}

TEST_F(InternetHttp, FailuresGiveTheInternetLibrarysCodes) {
  LocalServer silent(ServerKind::RefuseAnswer);
  LocalServer full(ServerKind::NoAccept);
  struct Case {
    std::string url;
    int connectMs;
    int receiveMs;
    std::uint32_t error;
    bool opens;              // the request opens and a later read fails
    std::size_t bytesFirst;  // bytes that arrive before the read fails
  };
  // silent is used with a 300 ms receive limit and full with a 300 ms connect limit. Each expects
  // a time-out at the shorter limit while the other limit stays at 5000 ms. /cut.bin is cut after
  // 1000 bytes, and /stall.bin delivers 4096 bytes before its read times out.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", 0, 0, kErrorCannotConnect, false, 0},
      {"http://no-such-host.invalid/x", 5000, 0, kErrorNameNotResolved, false, 0},
      {"http://", 0, 0, kErrorInvalidUrl, false, 0},
      {"http://exa[mple/x", 0, 0, kErrorInvalidUrl, false, 0},
      {"gopher://127.0.0.1/x", 0, 0, kErrorUnrecognizedScheme, false, 0},
      {"127.0.0.1/update.ini", 0, 0, kErrorUnrecognizedScheme, false, 0},
      {silent.Url("/x"), 5000, 300, kErrorTimeout, false, 0},
      {full.Url("/x"), 300, 5000, kErrorTimeout, false, 0},
      {server_->Url("/late.bin"), 5000, 300, kErrorTimeout, false, 0},
      {server_->Url("/cut.bin"), 0, 0, kErrorConnectionReset, true, 1000},
      {server_->Url("/stall.bin"), 5000, 300, kErrorTimeout, true, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto session = Session(c.connectMs, c.receiveMs);
    // Resets the code, so a value left over from an earlier case cannot satisfy the check.
    SetLastError(0);
    // Timing starts before OpenUrl, so time-outs during opening are measured too.
    const auto start = Clock::now();
    auto request = session->OpenUrl(c.url, "", kGetFlags);
    if (!c.opens) {
      EXPECT_EQ(request, nullptr);
      EXPECT_EQ(LastError(), c.error);
    } else {
      ASSERT_NE(request, nullptr) << LastError();
      const auto result = ReadAll(*request);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.body.size(), c.bytesFirst);
      EXPECT_EQ(LastError(), c.error);
      // A failed read stays failed.
      char byte;
      // got starts at 1, so the check proves that the failing Read itself writes 0.
      std::size_t got = 1;
      EXPECT_FALSE(request->Read(&byte, 1, got));
      EXPECT_EQ(got, 0u);
    }
    // Time-outs end at about their limit (here 300 ms), not at the 5 s of the other one.
    if (c.error == kErrorTimeout) {
      const auto elapsed = Clock::now() - start;
      // The window of 250 to 2500 ms allows some slack around the 300 ms limit while staying far
      // below 5000 ms.
      EXPECT_GE(elapsed, std::chrono::milliseconds(250));
      EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
    }
    // Every code this test expects must have a text.
    EXPECT_FALSE(InternetErrorText(c.error).empty());
  }
}

TEST(InternetErrors, TextsOfTheInternetLibrary) {
  const std::vector<std::pair<std::uint32_t, std::string>> cases = {
      {kErrorTimeout, "The operation timed out"},
      {kErrorNameNotResolved, "The server name or address could not be resolved"},
      {kErrorCannotConnect, "A connection with the server could not be established"},
      {kErrorConnectionReset, "The connection with the server was reset"},
      {kErrorInvalidUrl, "The URL is invalid"},
      {kErrorUnrecognizedScheme, "The URL does not use a recognized protocol"},
      {kInternetExtendedError, "The server returned extended information"},
      {kErrorInvalidHandle, ""},  // a system code: not in the Internet library's table
      {0, ""},
  };
  // The code is streamed on failure, so the failing entry can be told apart.
  for (const auto& [code, text] : cases) EXPECT_EQ(InternetErrorText(code), text) << code;
}

// ---- Posts ------------------------------------------------------------------------------

TEST(InternetPost, SendsTheBodyAndReturnsTheAnswer) {
  LocalServer server(ServerKind::Http);
  // The server answers this path with a fixed body.
  server.SetRules(R"({"/report.php": {"body": "accepted: 42"}})");
  auto session = Session();
  // The prefix is 27 bytes (name= 5, escapes 9, &v=2.1+x 8, &bin= 5), followed by three raw bytes
  // given by explicit length and then &end=1. The whole body must reach the server unchanged.
  const std::string body = std::string("name=%E5%B2%9A&v=2.1+x&bin=") + std::string("\x01\xff\x7f", 3) + "&end=1";
  // Starts as "stale", so the checks show that Post overwrites the response.
  std::string response = "stale";
  // Post takes host:port without a scheme, then the path, the body and an out-parameter for the
  // answer, and reports the outcome as a PostFailure.
  EXPECT_EQ(session->Post("127.0.0.1:" + std::to_string(server.Port()), "/report.php", body, response),
            InternetSession::PostFailure::None);
  EXPECT_EQ(response, "accepted: 42");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/report.php");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(body.size()));
  // Without an Expect header, the body is sent straight after the headers.
  EXPECT_FALSE(requests[0].HasHeader("Expect"));
  // The server's raw log records the received body length; matching it shows every byte arrived,
  // including the raw ones.
  EXPECT_NE(requests[0].raw.find("\"body_length\": " + std::to_string(body.size())), std::string::npos);
  // Only the 27-byte text prefix is compared directly.
  EXPECT_EQ(requests[0].body.substr(0, 27), body.substr(0, 27));

  struct Failure {
    std::string server;
    InternetSession::PostFailure expected;
  };
  // An unreachable address or an empty server fails at Connect, while a malformed host fails at
  // Request.
  const std::vector<Failure> failures = {
      {"127.0.0.1:" + std::to_string(ClosedPort()), InternetSession::PostFailure::Connect},
      {"", InternetSession::PostFailure::Connect},
      {"exa[mple", InternetSession::PostFailure::Request},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.server);
    response = "stale";
    EXPECT_EQ(session->Post(f.server, "/report.php", body, response), f.expected);
    // A failed Post empties the response rather than leaving the old value.
    EXPECT_EQ(response, "");
  }
}

// ---- FTP ---------------------------------------------------------------------------------

class InternetFtp : public ::testing::Test {
 protected:
  // Each FTP test gets a fresh server that allows anonymous login, so no state is carried between
  // tests. top.ini and notes.txt are 6 bytes each, and setup.exe is 2 * 1024 * 1024 + 77 bytes.
  void SetUp() override {
    ServerOptions options;
    options.anonymous = true;
    server_ = std::make_unique<LocalServer>(ServerKind::Ftp, options);
    file_ = RandomBytes(2 * 1024 * 1024 + 77, 3);
    WriteFile(server_->RootDir() / "updates" / "v2" / "setup.exe", file_);
    WriteFile(server_->RootDir() / "updates" / "v2" / "notes.txt", "notes\n");
    WriteFile(server_->RootDir() / "top.ini", "[top]\n");
  }

  std::unique_ptr<LocalServer> server_;
  std::string file_;
};

TEST_F(InternetFtp, LogsInChangesFolderListsAndReadsOnOneConnection) {
  struct Case {
    std::string user, password;
    bool passive;
  };
  // An empty user logs in as anonymous (checked below), and the third case uses active data
  // connections.
  const std::vector<Case> cases = {{"tester", "secret", true}, {"", "", true}, {"tester", "secret", false}};
  auto session = Session();
  for (const auto& c : cases) {
    SCOPED_TRACE("user '" + c.user + "', passive " + std::to_string(c.passive));
    // Cleared per case so the USER and data-command checks see only this connection.
    server_->ClearRequests();
    auto ftp = session->ConnectFtp("127.0.0.1", server_->Port(), c.user, c.password, c.passive);
    ASSERT_NE(ftp, nullptr) << LastError() << " " << InternetLastResponse();

    // The size comes from the listing of the current folder; 6 is the length of "[top]\n".
    EXPECT_EQ(ftp->FindFileSize("top.ini"), std::optional<std::uint64_t>(6));
    EXPECT_TRUE(ftp->SetCurrentDirectory("updates"));
    EXPECT_TRUE(ftp->SetCurrentDirectory("v2"));
    EXPECT_EQ(ftp->FindFileSize("setup.exe"), std::optional<std::uint64_t>(file_.size()));
    EXPECT_EQ(ftp->FindFileSize("notes.txt"), std::optional<std::uint64_t>(6));
    EXPECT_EQ(ftp->FindFileSize("setup"), std::nullopt);  // names are not patterns
    {
      // The block closes the file at its end, which frees the connection for the commands that
      // follow.
      auto file = ftp->OpenFile("setup.exe");
      ASSERT_NE(file, nullptr) << LastError() << " " << InternetLastResponse();
      // FTP files report status 0 and no content length.
      EXPECT_EQ(file->StatusCode(), 0u);
      EXPECT_EQ(file->ContentLength(), std::nullopt);
      const auto result = ReadAll(*file);
      EXPECT_TRUE(result.ok);
      EXPECT_TRUE(result.body == file_) << result.body.size() << " bytes";
      // One command at a time: the connection is busy while a file is open.
      EXPECT_FALSE(ftp->SetCurrentDirectory("/"));
      // While setup.exe is open, the folder change fails with this code.
      EXPECT_EQ(LastError(), 12110u);
    }

    // A folder that is not there: false, with the server's reply; the folder stays.
    EXPECT_FALSE(ftp->SetCurrentDirectory("no-such-folder"));
    EXPECT_EQ(LastError(), kInternetExtendedError);
    EXPECT_EQ(InternetLastResponse().substr(0, 4), "550 ");
    // notes.txt is still found, so the current folder is still /updates/v2.
    EXPECT_EQ(ftp->FindFileSize("notes.txt"), std::optional<std::uint64_t>(6));

    // A missing file: nothing listed, and no request.
    EXPECT_EQ(ftp->FindFileSize("missing.exe"), std::nullopt);
    EXPECT_EQ(ftp->OpenFile("missing.exe"), nullptr);
    EXPECT_EQ(LastError(), kInternetExtendedError);
    EXPECT_EQ(InternetLastResponse(), "550 No such file or directory.");

    // An absolute folder, then back to the top.
    EXPECT_TRUE(ftp->SetCurrentDirectory("/updates/v2"));
    EXPECT_EQ(ftp->FindFileSize("notes.txt"), std::optional<std::uint64_t>(6));
    EXPECT_TRUE(ftp->SetCurrentDirectory("/"));
    auto top = ftp->OpenFile("top.ini");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(ReadAll(*top).body, "[top]\n");

    // One login for everything, as the chosen user, with the chosen data connections.
    std::vector<std::string> users, dataCommands;
    // For a USER command, r.path holds its argument.
    for (const auto& r : server_->Requests()) {
      if (r.method == "USER") users.push_back(r.path);
      if (r.method == "PASV" || r.method == "EPSV" || r.method == "PORT" || r.method == "EPRT")
        dataCommands.push_back(r.method);
    }
    // Exactly one login per case, however many folders and files were used.
    EXPECT_EQ(users, std::vector<std::string>{c.user.empty() ? "anonymous" : c.user});
    // At least one data connection was made, and each one used the mode that was chosen.
    ASSERT_FALSE(dataCommands.empty());
    for (const auto& command : dataCommands) {
      if (c.passive) {
        EXPECT_TRUE(command == "PASV" || command == "EPSV") << command;
      } else {
        EXPECT_TRUE(command == "PORT" || command == "EPRT") << command;
      }
    }
  }
}

// ListedSize must find Unix lines with or without a group and names with spaces. A symlink is
// found by its own name, before the arrow. DOS lines must parse, and a last line without CRLF must
// still be read.
TEST(InternetFtpListing, SizeOfANamedEntryInUnixAndDosForms) {
  const std::string listing =
      "total 12\r\n"
      "-rw-r--r--   1 root     root      2097229 Dec 16 04:10 setup.exe\r\n"
      "-rw-r--r--   1 dec      staff          12 Jan  3  2024 owner is dec.txt\r\n"
      "-rw-r--r-- 1 ftp 345 Feb 29 12:00 no group\r\n"
      "drwxr-xr-x   2 root     root         4096 Dec 16 04:10 sub\r\n"
      "lrwxrwxrwx   1 root     root            9 Dec 16 04:10 link -> setup.exe\r\n"
      "12-16-25  04:03AM                 5678 dos file.cab\r\n"
      "12-16-2025  11:15PM       <DIR>          folder\r\n"
      "-rw-r--r--   1 root     root           77 Dec 16 04:10 last-no-newline";
  // Directories give their listed size on Unix (4096) but none on DOS (<DIR>). Names must match
  // exactly, case included, and the "total" line is not an entry.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"setup.exe", 2097229},  {"owner is dec.txt", 12}, {"no group", 345},   {"sub", 4096},
      {"link", 9},             {"dos file.cab", 5678},   {"folder", std::nullopt},
      {"last-no-newline", 77}, {"setup", std::nullopt},  {"SETUP.EXE", std::nullopt},
      {"total", std::nullopt},
  };
  for (const auto& [name, size] : cases) EXPECT_EQ(ListedSize(listing, name), size) << name;
}

TEST_F(InternetFtp, FailedConnectionsAndFilesThroughAddresses) {
  auto session = Session();
  struct Failure {
    std::uint16_t port;
    std::string user, password;
    std::uint32_t error;
    std::string reply;  // start of the server's reply
  };
  // A wrong password and an unknown user both fail with the server's 530 reply. A closed port
  // fails before any reply, so no reply is checked there.
  const std::vector<Failure> failures = {
      {server_->Port(), "tester", "wrong", kInternetExtendedError, "530 "},
      {server_->Port(), "nobody", "secret", kInternetExtendedError, "530 "},
      {ClosedPort(), "tester", "secret", kErrorCannotConnect, ""},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.user + ":" + f.password + "@" + std::to_string(f.port));
    // Reset so the expected code must come from this connection attempt.
    SetLastError(0);
    EXPECT_EQ(session->ConnectFtp("127.0.0.1", f.port, f.user, f.password, true), nullptr);
    EXPECT_EQ(LastError(), f.error);
    if (!f.reply.empty()) {
      EXPECT_EQ(InternetLastResponse().substr(0, f.reply.size()), f.reply);
    }
  }

  // ftp:// addresses open like any other.
  auto request = session->OpenUrl(server_->Url("/updates/v2/setup.exe"), "", kGetFlags);
  ASSERT_NE(request, nullptr) << LastError();
  EXPECT_EQ(request->StatusCode(), 0u);
  const auto result = ReadAll(*request);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.body == file_);
  // A missing file through a URL fails at open with the server's 550 reply, just as OpenFile does.
  EXPECT_EQ(session->OpenUrl(server_->Url("/updates/missing.exe"), "", kGetFlags), nullptr);
  EXPECT_EQ(LastError(), kInternetExtendedError);
  EXPECT_EQ(InternetLastResponse(), "550 No such file or directory.");
}

}  // namespace
}  // namespace lf::platform

#endif  // _WIN32
