// One libcurl transfer driven through a multi handle, with its body handed out in the
// caller's chunk size through a bounded buffer. The transfer is paused while the buffer
// is full and resumed once the caller has drained it, so memory stays flat whatever the
// size of the file.
//
// Errors are kept as the Internet library's codes (the constants of platform.h).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lf::platform::curl {

// Makes sure libcurl's global state is set up (once per process); false when it fails.
bool GlobalInit();

// A multi handle; its connection cache outlives the transfers added to it, so later
// requests to the same server reuse the connection.
class Multi {
 public:
  Multi();
  ~Multi();
  Multi(const Multi&) = delete;
  Multi& operator=(const Multi&) = delete;
  [[nodiscard]] CURLM* get() const { return multi_; }
  [[nodiscard]] bool valid() const { return multi_ != nullptr; }

 private:
  CURLM* multi_;
};

// An easy handle.
class Easy {
 public:
  Easy();
  ~Easy();
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  [[nodiscard]] CURL* get() const { return easy_; }
  [[nodiscard]] bool valid() const { return easy_ != nullptr; }

 private:
  CURL* easy_;
};

// Time limits of a transfer, in milliseconds (both greater than 0).
struct Limits {
  int connectMs = 60000;
  // No data for this long while the transfer waits for it is a failure.
  int receiveMs = 60000;
};

// The Internet library's code for a libcurl result. For FTP, a failure that the server
// answered with an error reply (4xx or 5xx) is the extended error, whose text is that reply.
std::uint32_t MapError(CURLcode code, bool ftp, const std::string& lastReply);

// Records a failure for the calling thread: the code, and the server's reply for the
// extended error.
void ReportFailure(std::uint32_t code, const std::string& reply);

class Transfer {
 public:
  enum class Protocol { Http, Ftp };

  // The easy handle must have its request options set; the transfer installs its own
  // callbacks and private pointer. Neither handle may go away before the transfer.
  Transfer(Multi& multi, CURL* easy, Protocol protocol, const Limits& limits);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Starts the transfer and waits until the final response has begun: HTTP, the headers
  // after redirections; FTP, the file's data connection opening. False with the failure
  // reported when it ends before that.
  [[nodiscard]] bool Open();

  // Hands out up to `size` bytes of the body; got = 0 at its end. False with the failure
  // reported when the transfer fails (also after some bytes were handed out).
  [[nodiscard]] bool Read(void* buffer, std::size_t size, std::size_t& got);

  // Runs the whole transfer; the body goes to `sink` when given, else it is dropped.
  // False with the failure reported.
  [[nodiscard]] bool Run(std::string* sink);

  // HTTP: the final response's status and Content-Length.
  [[nodiscard]] std::uint32_t Status() const { return status_; }
  [[nodiscard]] std::optional<std::uint64_t> ContentLength() const { return contentLength_; }
  // FTP: the server's last reply line.
  [[nodiscard]] const std::string& LastReply() const { return lastReply_; }
  // Whether a connection to the server was made (a request was about to be sent on it).
  [[nodiscard]] bool Connected() const { return connected_; }

 private:
  using Clock = std::chrono::steady_clock;

  static std::size_t OnBody(char* data, std::size_t one, std::size_t size, void* self);
  static std::size_t OnHeader(char* data, std::size_t one, std::size_t size, void* self);
  static int OnPrerequest(void* self, char*, char*, int, int);

  void AllocateBuffer();
  void Start();
  // One round of work: lets libcurl run, then waits for the sockets up to the time left.
  void Step();
  void CollectDone();
  // Waits for the sockets up to the time left; ends the transfer with a time-out when no
  // data came for the receive time-out.
  void Wait();
  // Ends the transfer here with a failure of our own (a receive time-out).
  void Abort(CURLcode code);
  void Activity();
  [[nodiscard]] std::size_t Buffered() const { return tail_ - head_; }
  void ReportResult() const;

  Multi& multi_;
  CURL* easy_;
  Protocol protocol_;
  Limits limits_;
  bool added_ = false;

  // Progress of the transfer.
  bool ready_ = false;       // the final response has begun
  bool done_ = false;        // libcurl finished (result_ says how)
  CURLcode result_ = CURLE_OK;
  bool connected_ = false;
  bool paused_ = false;
  // While a connection is being made, libcurl's connect time-out governs; the receive
  // time-out runs from the moment a request can be sent on it.
  bool connecting_ = true;
  Clock::time_point lastActivity_{};

  // What the response said.
  std::uint32_t status_ = 0;
  std::optional<std::uint64_t> contentLength_;
  bool location_ = false;
  std::string lastReply_;

  // The body: handed out from [head_, tail_) of buffer_, or appended to sink_.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::string* sink_ = nullptr;
  bool dropBody_ = false;
};

}  // namespace lf::platform::curl
