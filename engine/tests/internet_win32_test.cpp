// The WinInet session of the Windows backend against the local HTTP and FTP servers:
// bodies in 4 KiB chunks, status codes, Basic authorization, FTP listing sizes and files,
// form posts, and the time limits the backend keeps itself while the thread's window
// messages go on being processed.
#ifdef _WIN32

#include "../platform/win32/windows_headers.h"  // first: keeps the seam's names

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/support/local_servers.h"
#include "engine/base64.h"
#include "engine/platform.h"

namespace lf::platform {
namespace {

using lf::test::LocalServer;
using lf::test::ServerKind;
using lf::test::ServerOptions;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kFetchFlags = kFlagReload | kFlagNoCacheWrite | kFlagPragmaNoCache;

// Makes bytes that can be checked without a stored copy. i*7 runs through all 256 values in each
// 256 positions, and i/251 adds a shift every 251 bytes, so a chunk moved by 256 bytes no longer
// compares equal. For example, i=1 gives 7 and i=251 gives (1757+1)&0xFF = 222. The bytes include
// zeros, so every comparison is made on whole std::string values.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Creates the missing parent folders first. Binary mode keeps the bytes exactly, because text mode
// on Windows would turn each \n into \r\n.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ok turns false at the first failed read, and error holds the code taken right after it. chunks
// records the size of each non-empty read.
struct ReadResult {
  bool ok = true;
  DWORD error = 0;
  std::string body;
  std::vector<std::size_t> chunks;
};

// Reads until a read returns zero bytes. LastError is taken at once after a failure, before any
// other call can replace it. The 4096-byte buffer is the upper bound that the download test checks
// on every chunk.
ReadResult ReadAll(InternetRequest& request) {
  ReadResult result;
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    if (!request.Read(buffer, sizeof buffer, got)) {
      result.ok = false;
      result.error = LastError();
      return result;
    }
    // A zero-byte read marks the end of the body and is not recorded as a chunk.
    if (got == 0) return result;
    result.chunks.push_back(got);
    result.body.append(buffer, got);
  }
}

// Uses steady_clock, so a change of the wall clock during a test cannot distort the time-out
// bounds.
long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void. Callers therefore ASSERT on the result themselves.
std::unique_ptr<InternetSession> Session(int connectMs = 0, int receiveMs = 0) {
  SessionOptions options;
  options.agent = "LfEngineTest/1.0";
  options.connectTimeoutMs = connectMs;
  options.receiveTimeoutMs = receiveMs;
  auto session = OpenInternetSession(options);
  EXPECT_NE(session, nullptr) << "error " << LastError();
  return session;
}

// A hidden window that counts the messages a timer thread posts to it, to show that the
// thread waiting for the network keeps dispatching its messages.
class MessageCounter {
 public:
  // A second registration of the class fails in later tests because the class already exists, and
  // the window is still created from it. HWND_MESSAGE makes a message-only window on the
  // constructing thread. Messages posted to it are therefore counted only while that thread
  // dispatches, which here means while it waits inside the backend.
  MessageCounter() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = Proc;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = L"LfTestMessageCounter";
    ::RegisterClassW(&cls);
    window_ = ::CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&count_));
    // PostMessageW only queues a message. One is posted every 50 ms, so a 1500 ms wait queues
    // about 30, and the count rises only when they are dispatched.
    poster_ = std::thread([this] {
      while (!stop_) {
        ::PostMessageW(window_, WM_APP, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  // The poster thread is stopped and joined before the window is destroyed, so no post targets a
  // handle that is going away.
  ~MessageCounter() {
    stop_ = true;
    poster_.join();
    ::DestroyWindow(window_);
  }
  // False when CreateWindowExW failed.
  bool Ready() const { return window_ != nullptr; }
  // Messages still waiting in the queue are not included.
  int Count() const { return count_; }

 private:
  // Static because it is a window procedure. It finds the counter through the pointer stored in
  // GWLP_USERDATA and leaves every other message to DefWindowProcW.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
      ++*reinterpret_cast<std::atomic<int>*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  HWND window_ = nullptr;
  std::atomic<int> count_{0};
  // Atomic because the poster thread reads it while the destructor sets it.
  std::atomic<bool> stop_{false};
  std::thread poster_;
};

// Each test gets a fresh local HTTP server, so its request log holds only that test's requests.
class Win32Internet : public ::testing::Test {
 protected:
  LocalServer http_{ServerKind::Http};
};

TEST_F(Win32Internet, DownloadArrivesWholeInChunksWithAgentAndHeaders) {
  // 10000 bytes need at least three non-empty reads of at most 4096 bytes, for example 4096, 4096
  // and 1808.
  const std::string content = Pattern(10000);
  WriteFile(http_.RootDir() / "files" / "setup.bin", content);
  auto session = Session();
  ASSERT_NE(session, nullptr);

  // The extra headers end with a blank line. The server's log must show X-Probe: 1.
  auto request = session->OpenUrl(http_.Url("/files/setup.bin"), "X-Probe: 1\r\n\r\n", kFetchFlags);
  ASSERT_NE(request, nullptr) << "error " << LastError();
  EXPECT_EQ(request->StatusCode(), 200u);
  EXPECT_EQ(request->ContentLength(), 10000u);
  const ReadResult read = ReadAll(*request);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.body, content);
  for (const std::size_t chunk : read.chunks) EXPECT_LE(chunk, 4096u);

  const auto logged = http_.Requests();
  // Exactly one request is logged, so the fetch made no extra or repeated request.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Header("User-Agent"), "LfEngineTest/1.0");
  EXPECT_EQ(logged[0].Header("X-Probe"), "1");
  EXPECT_EQ(logged[0].Header("Pragma"), "no-cache");
}

TEST_F(Win32Internet, StatusesAndBasicAuthorization) {
  WriteFile(http_.RootDir() / "secret.ini", "[update]\n");
  WriteFile(http_.RootDir() / "open.txt", "open");
  // Three rules: a path that needs Basic credentials, a forced 404, and a body sent without a
  // Content-Length.
  http_.SetRules(R"({"/secret.ini": {"auth": "tester:secret"}, "/gone.ini": {"status": 404},
                     "/stream.txt": {"body": "no length", "no_length": true}})");
  const std::string goodAuth = "Authorization: Basic " + Base64Encode("tester:secret") + "\r\n\r\n";
  const std::string badAuth = "Authorization: Basic " + Base64Encode("tester:wrong") + "\r\n\r\n";
  struct Case {
    const char* path;
    std::string headers;
    std::uint32_t status;
    // length is checked only for 200 answers. No value means ContentLength must report none, as
    // for the stream without a length.
    std::optional<std::uint32_t> length;
  } cases[] = {
      {"/gone.ini", "", 404, std::nullopt},
      {"/missing.ini", "", 404, std::nullopt},
      {"/secret.ini", "", 401, std::nullopt},
      {"/secret.ini", badAuth, 401, std::nullopt},
      {"/secret.ini", goodAuth, 200, 9u},
      {"/open.txt", "", 200, 4u},
      {"/stream.txt", "", 200, std::nullopt},
  };
  // One session serves every case, so a 401 or 404 answer must leave it usable for the next case.
  auto session = Session();
  ASSERT_NE(session, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.headers);
    auto request = session->OpenUrl(http_.Url(c.path), c.headers, kFetchFlags);
    ASSERT_NE(request, nullptr) << "error " << LastError();
    EXPECT_EQ(request->StatusCode(), c.status);
    if (c.status == 200) {
      EXPECT_EQ(request->ContentLength(), c.length);
    }
  }
}

TEST_F(Win32Internet, FailuresGiveTheLibrarysCodes) {
  // Time limits of 5000 ms keep a failed connection from hanging the test.
  auto session = Session(5000, 5000);
  ASSERT_NE(session, nullptr);
  // Port 1 on the loopback address: nothing listens there, the connection is refused.
  EXPECT_EQ(session->OpenUrl("http://127.0.0.1:1/update.ini", "", kFetchFlags), nullptr);
  EXPECT_EQ(LastError(), kErrorCannotConnect);
  // A scheme the library does not know fails before any connection is tried.
  EXPECT_EQ(session->OpenUrl("nothing://127.0.0.1/update.ini", "", kFetchFlags), nullptr);
  EXPECT_EQ(LastError(), kErrorUnrecognizedScheme);
}

// A connection that never completes (a firewall that drops packets) ends after the
// connect time-out, while the waiting thread goes on dispatching its window messages;
// the session then still serves requests.
TEST_F(Win32Internet, ConnectTimeOutIsKeptWhileMessagesAreProcessed) {
  // A NoAccept server, whose connections the test expects never to complete.
  LocalServer silent(ServerKind::NoAccept);
  WriteFile(http_.RootDir() / "after.txt", "after");
  // Connect time-out 1500 ms; the receive time-out is left at zero.
  auto session = Session(1500, 0);
  ASSERT_NE(session, nullptr);
  // The counter's window belongs to this thread, the same one that blocks in OpenUrl below.
  MessageCounter counter;
  ASSERT_TRUE(counter.Ready());

  const auto start = Clock::now();
  EXPECT_EQ(session->OpenUrl(silent.Url("/update.ini"), "", kFetchFlags), nullptr);
  const DWORD error = LastError();
  const long long elapsed = MillisecondsSince(start);
  EXPECT_EQ(error, kErrorTimeout);
  // 1400 ms allows for timer granularity, and 4000 ms caps how late the give-up may come.
  EXPECT_GE(elapsed, 1400);
  EXPECT_LE(elapsed, 4000);
  // About 30 messages are posted in 1500 ms. At least 10 tolerates scheduling delays while still
  // proving that dispatching went on.
  EXPECT_GE(counter.Count(), 10) << "messages were not dispatched while waiting";
  std::printf("connect time-out 1500 ms: gave up after %lld ms, %d messages dispatched meanwhile\n", elapsed,
              counter.Count());

  // The same session must still work after the time-out.
  auto after = session->OpenUrl(http_.Url("/after.txt"), "", kFetchFlags);
  ASSERT_NE(after, nullptr) << "error " << LastError();
  EXPECT_EQ(ReadAll(*after).body, "after");
}

// The receive time-out bounds the wait for an answer and each read of the body; the
// connect time-out does not cut short an answer that is merely slow.
TEST_F(Win32Internet, ReceiveTimeOutBoundsTheAnswerNotTheConnection) {
  // 12288 bytes, three full buffers, so a stall can come between reads.
  WriteFile(http_.RootDir() / "slow.bin", Pattern(3 * 4096));
  WriteFile(http_.RootDir() / "late.txt", "late");
  http_.SetRules(R"({"/hang.ini": {"hang": true}, "/slow.bin": {"chunk_delay": 4},
                     "/late.txt": {"delay": 2}})");

  {
    SCOPED_TRACE("an answer that never comes");
    // No connect time-out; the receive time-out alone must end the wait for an answer that never
    // comes.
    auto session = Session(0, 1000);
    ASSERT_NE(session, nullptr);
    MessageCounter counter;
    const auto start = Clock::now();
    EXPECT_EQ(session->OpenUrl(http_.Url("/hang.ini"), "", kFetchFlags), nullptr);
    EXPECT_EQ(LastError(), kErrorTimeout);
    const long long elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 900);
    EXPECT_LE(elapsed, 3500);
    // About 20 messages are posted in 1000 ms; 5 is the floor.
    EXPECT_GE(counter.Count(), 5);
    std::printf("receive time-out 1000 ms, no answer: gave up after %lld ms\n", elapsed);
  }
  {
    SCOPED_TRACE("a body that stalls");
    auto session = Session(0, 1000);
    ASSERT_NE(session, nullptr);
    // The headers arrive, so the failure is expected in the body reads, not in OpenUrl.
    auto request = session->OpenUrl(http_.Url("/slow.bin"), "", kFetchFlags);
    ASSERT_NE(request, nullptr) << "error " << LastError();
    const auto start = Clock::now();
    const ReadResult read = ReadAll(*request);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, kErrorTimeout);
    // The read failed before the whole body arrived.
    EXPECT_LT(read.body.size(), 3u * 4096u);
    std::printf("receive time-out 1000 ms, stalled body: read failed after %lld ms\n", MillisecondsSince(start));
  }
  {
    SCOPED_TRACE("a slow answer within the receive time-out");
    // The answer is late, and the shorter connect time-out must not end it; only the 5000 ms
    // receive limit applies.
    auto session = Session(1000, 5000);
    ASSERT_NE(session, nullptr);
    auto request = session->OpenUrl(http_.Url("/late.txt"), "", kFetchFlags);
    ASSERT_NE(request, nullptr) << "error " << LastError();
    EXPECT_EQ(ReadAll(*request).body, "late");
  }
}

// The local server stands in for a proxy that asks for credentials: they reach it in the
// Proxy-Authorization header and never in the request's address.
TEST_F(Win32Internet, ProxyCredentialsGoToTheProxy) {
  // The server answers 407 with a Proxy-Authenticate header, as a proxy asking for credentials.
  http_.SetRules(R"({"/update.ini": {"status": 407, "headers": {"Proxy-Authenticate": "Basic realm=\"proxy\""}}})");
  SessionOptions options;
  options.agent = "LfEngineTest/1.0";
  // The proxy address points at the local server, so the request for update.example reaches it.
  options.proxy = "127.0.0.1:" + std::to_string(http_.Port());
  options.proxyUser = "proxyman";
  options.proxyPassword = "pr0xy";
  auto session = OpenInternetSession(options);
  ASSERT_NE(session, nullptr) << "error " << LastError();
  auto request = session->OpenUrl("http://update.example/update.ini", "", kFetchFlags);
  // A 407 still yields a request object, so OpenUrl does not fail here.
  ASSERT_NE(request, nullptr) << "error " << LastError();

  const std::string expected = "Basic " + Base64Encode("proxyman:pr0xy");
  bool credentialsSent = false;
  // Every logged request is checked, and at least one must carry the encoded credentials. None may
  // contain the password in plain text, and each must ask for /update.ini.
  for (const auto& logged : http_.Requests()) {
    credentialsSent = credentialsSent || logged.Header("Proxy-Authorization") == expected;
    EXPECT_EQ(logged.raw.find("pr0xy"), std::string::npos) << logged.raw;
    EXPECT_EQ(logged.path, "/update.ini");
  }
  EXPECT_TRUE(credentialsSent) << http_.RequestLines().size() << " requests, none with the proxy's credentials";
}

TEST_F(Win32Internet, PostSendsTheFormAndReturnsTheAnswer) {
  http_.SetRules(R"({"/report.php": {"body": "thanks"}})");
  auto session = Session();
  ASSERT_NE(session, nullptr);
  // Post takes the server as host:port without a scheme.
  const std::string server = "127.0.0.1:" + std::to_string(http_.Port());
  // Pre-filled, so the check below shows that Post replaces the text instead of appending to it.
  std::string response = "old";
  EXPECT_EQ(session->Post(server, "/report.php", "user=%E5%B2%9A&ver=2.1", response), InternetSession::PostFailure::None);
  EXPECT_EQ(response, "thanks");

  const auto logged = http_.Requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].method, "POST");
  EXPECT_EQ(logged[0].path, "/report.php");
  // The form is already percent-encoded and must reach the server byte for byte.
  EXPECT_EQ(logged[0].body, "user=%E5%B2%9A&ver=2.1");
  EXPECT_EQ(logged[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(logged[0].Header("User-Agent"), "LfEngineTest/1.0");
}

class Win32Ftp : public ::testing::Test {
 protected:
  // Each test starts with a 5000-byte pattern file at pub/data.bin on a fresh FTP server.
  void SetUp() override {
    content_ = Pattern(5000);
    WriteFile(ftp_.RootDir() / "pub" / "data.bin", content_);
  }
  LocalServer ftp_{ServerKind::Ftp};
  std::string content_;
};

TEST_F(Win32Ftp, PassiveLoginFolderListingSizeAndFile) {
  auto session = Session(5000, 5000);
  ASSERT_NE(session, nullptr);
  // The last argument is true. The request log is checked at the end for PASV or EPSV.
  auto ftp = session->ConnectFtp("127.0.0.1", ftp_.Port(), "tester", "secret", true);
  ASSERT_NE(ftp, nullptr) << "error " << LastError();

  // A failed change of folder must leave the connection usable for the next command.
  EXPECT_FALSE(ftp->SetCurrentDirectory("missing"));
  EXPECT_TRUE(ftp->SetCurrentDirectory("pub"));
  EXPECT_EQ(ftp->FindFileSize("data.bin"), 5000u);
  EXPECT_EQ(ftp->FindFileSize("none.bin"), std::nullopt);

  auto file = ftp->OpenFile("data.bin");
  ASSERT_NE(file, nullptr) << "error " << LastError();
  // Files over FTP have no HTTP status, so StatusCode reports 0.
  EXPECT_EQ(file->StatusCode(), 0u);
  const ReadResult read = ReadAll(*file);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.body, content_);
  // Closes the file before the next command on the same connection.
  file.reset();

  EXPECT_EQ(ftp->OpenFile("none.bin"), nullptr);
  // The server's refusal comes back as the library's extended error. Its text, read through
  // InternetLastResponse, holds the FTP reply code 550.
  EXPECT_EQ(LastError(), kInternetExtendedError);
  EXPECT_NE(InternetLastResponse().find("550"), std::string::npos) << InternetLastResponse();

  bool passive = false;
  for (const auto& r : ftp_.Requests()) passive = passive || r.method == "PASV" || r.method == "EPSV";
  EXPECT_TRUE(passive);
}

TEST_F(Win32Ftp, WrongPasswordIsRefused) {
  auto session = Session(5000, 5000);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->ConnectFtp("127.0.0.1", ftp_.Port(), "tester", "wrong", true), nullptr);
  // Only a non-zero code is required; which code is not pinned.
  EXPECT_NE(LastError(), 0u);
}

}  // namespace
}  // namespace lf::platform

#endif  // _WIN32
