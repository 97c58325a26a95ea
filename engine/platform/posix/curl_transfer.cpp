// A libcurl transfer driven step by step through a multi handle (see curl_transfer.h).
#include "curl_transfer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string_view>

#include "engine/platform.h"

namespace lf::platform::curl {
namespace {

// The body buffer: large enough that refills are rare, small enough to stay flat.
constexpr std::size_t kBodyBuffer = 1024 * 1024;
// libcurl's receive buffer: fewer, larger reads from the socket.
constexpr long kReceiveBuffer = 256 * 1024;
// The longest single wait for the sockets. libcurl does not always arm a timer for work
// it has left to do (an FTP data connection that is yet to be opened), so it is given a
// turn at least this often.
constexpr int kMaxPollMs = 100;

constexpr std::uint32_t kErrorInternal = 12004;
constexpr std::uint32_t kErrorInvalidServerResponse = 12152;
constexpr std::uint32_t kErrorRedirectFailed = 12156;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The three-digit code at the start of a server reply; 0 when there is none.
unsigned ReplyCode(std::string_view line) {
  if (line.size() < 3) return 0;
  unsigned code = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return code;
}

std::optional<std::uint64_t> ParseLength(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

bool GlobalInit() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

Multi::Multi() : multi_(GlobalInit() ? curl_multi_init() : nullptr) {}
Multi::~Multi() {
  if (multi_) curl_multi_cleanup(multi_);
}

Easy::Easy() : easy_(GlobalInit() ? curl_easy_init() : nullptr) {}
Easy::~Easy() {
  if (easy_) curl_easy_cleanup(easy_);
}

std::uint32_t MapError(CURLcode code, bool ftp, const std::string& lastReply) {
  if (code == CURLE_OK) return 0;
  // An FTP server that refused a command said why; its reply is the message.
  if (ftp) {
    const unsigned reply = ReplyCode(lastReply);
    if (reply >= 400 && reply < 600) return kInternetExtendedError;
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
      return kErrorCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
      return kErrorTimeout;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return kErrorConnectionReset;
    case CURLE_URL_MALFORMAT:
      return kErrorInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kErrorUnrecognizedScheme;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return kErrorSecureFailure;
    case CURLE_TOO_MANY_REDIRECTS:
      return kErrorRedirectFailed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING:
      return kErrorInvalidServerResponse;
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
      return ftp ? kInternetExtendedError : kErrorInternal;
    default:
      return kErrorInternal;
  }
}

Transfer::Transfer(Multi& multi, CURL* easy, Protocol protocol, const Limits& limits)
    : multi_(multi), easy_(easy), protocol_(protocol), limits_(limits) {
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, static_cast<void*>(this));
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, static_cast<void*>(this));
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, static_cast<void*>(this));
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Transfer::OnPrerequest);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, static_cast<void*>(this));
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectMs));
  curl_easy_setopt(easy_, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(limits_.connectMs));
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  // A proxy tunnel's own answer is not the server's response.
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

Transfer::~Transfer() {
  if (added_) curl_multi_remove_handle(multi_.get(), easy_);
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, static_cast<void*>(nullptr));
}

void Transfer::Start() {
  if (added_ || done_) return;
  lastActivity_ = Clock::now();
  if (curl_multi_add_handle(multi_.get(), easy_) != CURLM_OK) {
    done_ = true;
    result_ = CURLE_FAILED_INIT;
    return;
  }
  added_ = true;
}

void Transfer::Activity() { lastActivity_ = Clock::now(); }

void Transfer::Abort(CURLcode code) {
  if (added_) curl_multi_remove_handle(multi_.get(), easy_);
  added_ = false;
  done_ = true;
  result_ = code;
}

void Transfer::CollectDone() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // Transfers of other requests may share the multi handle: each gets its own result.
    char* owner = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
    if (auto* transfer = reinterpret_cast<Transfer*>(owner)) {
      transfer->done_ = true;
      transfer->result_ = message->data.result;
    }
  }
}

void Transfer::Step() {
  int running = 0;
  if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
    Abort(CURLE_FAILED_INIT);
    return;
  }
  CollectDone();
}

void Transfer::ReportResult() const {
  ReportFailure(MapError(result_, protocol_ == Protocol::Ftp, lastReply_), lastReply_);
}

void Transfer::Wait() {
  int waitMs = kMaxPollMs;
  if (!connecting_) {
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity_).count();
    if (idle >= limits_.receiveMs) {
      Abort(CURLE_OPERATION_TIMEDOUT);
      return;
    }
    waitMs = static_cast<int>(std::min<long long>(kMaxPollMs, limits_.receiveMs - idle));
  }
  curl_multi_poll(multi_.get(), nullptr, 0, waitMs, nullptr);
}

void Transfer::AllocateBuffer() {
  if (buffer_) return;
  // Left uninitialised: only what arrives is ever read from it.
  capacity_ = kBodyBuffer;
  buffer_.reset(new char[capacity_]);
}

bool Transfer::Open() {
  AllocateBuffer();
  Start();
  while (!ready_ && !done_) {
    Step();
    if (ready_ || done_) break;
    Wait();
  }
  if (ready_ || result_ == CURLE_OK) {
    ready_ = true;
    return true;
  }
  ReportResult();
  return false;
}

bool Transfer::Read(void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (size == 0) return true;
  AllocateBuffer();
  Start();
  // Time without data counts from the start of this wait, not from the last data: the
  // caller may have taken its time with what was buffered.
  if (Buffered() == 0) lastActivity_ = std::max(lastActivity_, Clock::now());
  for (;;) {
    if (const std::size_t available = Buffered()) {
      got = std::min(size, available);
      std::memcpy(buffer, buffer_.get() + head_, got);
      head_ += got;
      if (head_ == tail_) head_ = tail_ = 0;
      return true;
    }
    if (done_) {
      if (result_ == CURLE_OK) return true;
      ReportResult();
      return false;
    }
    if (paused_) {
      // The buffer is empty again: let the held-back data in (this may call OnBody).
      paused_ = false;
      lastActivity_ = Clock::now();
      curl_easy_pause(easy_, CURLPAUSE_CONT);
      continue;
    }
    Step();
    if (Buffered() > 0 || done_ || paused_) continue;
    Wait();
  }
}

bool Transfer::Run(std::string* sink) {
  sink_ = sink;
  dropBody_ = sink == nullptr;
  Start();
  while (!done_) {
    Step();
    if (done_) break;
    Wait();
  }
  if (result_ == CURLE_OK) return true;
  ReportResult();
  return false;
}

std::size_t Transfer::OnBody(char* data, std::size_t one, std::size_t size, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::size_t n = one * size;
  t->Activity();
  t->ready_ = true;
  if (t->dropBody_) return n;
  if (t->sink_) {
    t->sink_->append(data, n);
    return n;
  }
  if (t->capacity_ - t->tail_ < n) {
    // Make room at the front first; hold the transfer back when that is not enough.
    if (t->head_ > 0) {
      std::memmove(t->buffer_.get(), t->buffer_.get() + t->head_, t->Buffered());
      t->tail_ -= t->head_;
      t->head_ = 0;
    }
    if (t->capacity_ - t->tail_ < n) {
      if (t->tail_ > 0) {
        t->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      // A single piece larger than the whole buffer (libcurl hands out at most 16 KiB).
      t->buffer_.reset(new char[n]);
      t->capacity_ = n;
    }
  }
  std::memcpy(t->buffer_.get() + t->tail_, data, n);
  t->tail_ += n;
  return n;
}

std::size_t Transfer::OnHeader(char* data, std::size_t one, std::size_t size, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::size_t n = one * size;
  t->Activity();
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);

  if (t->protocol_ == Protocol::Ftp) {
    // FTP hands over the server's replies here.
    if (!line.empty()) t->lastReply_.assign(line);
    // 125/150: the data connection of the transfer is open or opening.
    const unsigned code = ReplyCode(line);
    if (code == 125 || code == 150) t->ready_ = true;
    return n;
  }

  if (StartsWith(line, "HTTP/")) {
    // A new response begins (an interim one, a redirection, or the final one).
    const std::size_t space = line.find(' ');
    t->status_ = space == std::string_view::npos ? 0 : ReplyCode(line.substr(space + 1));
    t->contentLength_.reset();
    t->location_ = false;
    return n;
  }
  if (line.empty()) {
    // The end of one response's headers. libcurl follows any 3xx that names a Location.
    if (t->status_ >= 300 && t->status_ < 400 && t->location_) {
      t->connecting_ = true;  // the next request may need a new connection
    } else if (t->status_ >= 200) {
      t->ready_ = true;
    }
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string_view name = Trim(line.substr(0, colon));
  const std::string_view value = Trim(line.substr(colon + 1));
  if (EqualsNoCase(name, "Content-Length")) {
    t->contentLength_ = ParseLength(value);
  } else if (EqualsNoCase(name, "Location")) {
    t->location_ = !value.empty();
  }
  return n;
}

int Transfer::OnPrerequest(void* self, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(self);
  t->connected_ = true;
  t->connecting_ = false;
  t->Activity();
  return CURL_PREREQFUNC_OK;
}

}  // namespace lf::platform::curl
