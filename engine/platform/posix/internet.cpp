// The Internet library on POSIX systems, over libcurl: HTTP(S) and FTP requests read in
// chunks, FTP connections that keep their login and current folder, form posts, and the
// Internet library's error codes and texts.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "curl_transfer.h"
#include "ftp_listing.h"
#include "engine/platform.h"

namespace lf::platform {
namespace {

using curl::Transfer;

constexpr std::uint32_t kErrorInternal = 12004;
constexpr std::uint32_t kErrorFtpTransferInProgress = 12110;
constexpr std::uint32_t kErrorNoMoreFiles = 18;
constexpr long kMaxRedirects = 20;
constexpr int kDefaultTimeoutMs = 60000;
constexpr int kDefaultFtpPort = 21;

thread_local std::string t_lastResponse;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool HasHeader(std::string_view headers, std::string_view name) {
  const std::string lower = Lower(headers);
  const std::string wanted = Lower(name) + ":";
  for (std::size_t at = 0; (at = lower.find(wanted, at)) != std::string::npos; ++at) {
    if (at == 0 || lower[at - 1] == '\n') return true;
  }
  return false;
}

// A curl header list.
class HeaderList {
 public:
  HeaderList() = default;
  ~HeaderList() { curl_slist_free_all(list_); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  void Add(const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list_, line.c_str())) list_ = grown;
  }
  // "Name: value" lines separated by CR LF (or LF); empty lines are skipped.
  void AddLines(std::string_view lines) {
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      std::string_view line = lines.substr(0, end);
      lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
      if (!line.empty()) Add(std::string(line));
    }
  }
  [[nodiscard]] curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Writes bytes that may not stand in a URL as %XX, the way the Internet library
// canonicalises an address before it sends it.
std::string EscapeUnsafe(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

// Escapes one FTP path for a URL: everything but unreserved characters and "/", with a
// leading "/" (an absolute path) written as %2F so that it reaches the server.
std::string EscapeFtpPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (std::isalnum(b) || b == '-' || b == '.' || b == '_' || b == '~' || (b == '/' && i > 0)) {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

// Checks an address the way the Internet library does before it opens it; the error
// code, or 0 with the address ready for libcurl and its scheme in lower case.
std::uint32_t CheckUrl(const std::string& url, std::string& ready, std::string& scheme) {
  const std::size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return kErrorUnrecognizedScheme;
  scheme = Lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return kErrorUnrecognizedScheme;
  ready = EscapeUnsafe(url);
  CURLU* parsed = curl_url();
  if (!parsed) return kErrorInternal;
  std::uint32_t result = 0;
  char* host = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, ready.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK || !host || !*host) {
    result = kErrorInvalidUrl;
  }
  curl_free(host);
  curl_url_cleanup(parsed);
  return result;
}

// The proxy for a scheme from a proxy list as the Internet library takes it: entries
// separated by blanks or ";", each "host:port", "scheme://host:port" or
// "scheme=host:port". An entry for the scheme wins over a general one; empty: none.
std::string ProxyFor(std::string_view list, std::string_view scheme) {
  std::string general;
  while (!list.empty()) {
    const std::size_t end = list.find_first_of(" ;");
    const std::string_view entry = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (entry.empty()) continue;
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (general.empty()) general = entry;
    } else if (Lower(entry.substr(0, equals)) == scheme) {
      return std::string(entry.substr(equals + 1));
    }
  }
  return general;
}

curl::Limits LimitsOf(const SessionOptions& options) {
  curl::Limits limits;
  limits.connectMs = options.connectTimeoutMs > 0 ? options.connectTimeoutMs : kDefaultTimeoutMs;
  limits.receiveMs = options.receiveTimeoutMs > 0 ? options.receiveTimeoutMs : kDefaultTimeoutMs;
  return limits;
}

// Options every request of a session shares.
void SetSessionOptions(CURL* easy, const SessionOptions& options) {
  if (!options.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, options.agent.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (options.ignoreCertErrors) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  }
}

// With no proxy configured, libcurl's usual environment settings apply.
void SetProxy(CURL* easy, const SessionOptions& options, std::string_view scheme) {
  if (options.proxy.empty()) return;
  const std::string proxy = ProxyFor(options.proxy, scheme);
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  if (!proxy.empty() && (!options.proxyUser.empty() || !options.proxyPassword.empty())) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
  }
}

// An open request or FTP file. `Owner` keeps the handles the transfer uses alive; it is
// destroyed after the transfer.
template <typename Owner>
class CurlRequest final : public InternetRequest {
 public:
  CurlRequest(std::unique_ptr<Owner> owner, curl::Multi& multi, CURL* easy, Transfer::Protocol protocol,
              const curl::Limits& limits)
      : owner_(std::move(owner)), http_(protocol == Transfer::Protocol::Http), transfer_(multi, easy, protocol, limits) {}

  [[nodiscard]] bool Open() { return transfer_.Open(); }

  std::uint32_t StatusCode() override { return http_ ? transfer_.Status() : 0; }
  std::optional<std::uint32_t> ContentLength() override {
    const auto length = transfer_.ContentLength();
    if (!http_ || !length) return std::nullopt;
    return static_cast<std::uint32_t>(*length);
  }
  bool Read(void* buffer, std::size_t size, std::size_t& got) override { return transfer_.Read(buffer, size, got); }

 private:
  std::unique_ptr<Owner> owner_;
  bool http_;
  Transfer transfer_;
};

// What an HTTP request (or an FTP address opened like one) holds on to: the session's
// multi handle, for its connection cache, and a handle and header list of its own.
struct UrlHandles {
  std::shared_ptr<curl::Multi> multi;
  curl::Easy easy;
  HeaderList headers;
};

// ---- FTP ---------------------------------------------------------------------------------

// One FTP connection: a handle that is used for every command, in a multi handle whose
// connection cache keeps the logged-in control connection between commands.
struct FtpHandles {
  curl::Multi multi;
  curl::Easy easy;
  bool fileOpen = false;
};

// An open FTP file holds the connection's handles until it is closed.
struct FtpFileLease {
  explicit FtpFileLease(std::shared_ptr<FtpHandles> h) : handles(std::move(h)) { handles->fileOpen = true; }
  ~FtpFileLease() { handles->fileOpen = false; }
  FtpFileLease(const FtpFileLease&) = delete;
  FtpFileLease& operator=(const FtpFileLease&) = delete;
  std::shared_ptr<FtpHandles> handles;
};

class CurlFtpConnection final : public FtpConnection {
 public:
  CurlFtpConnection(const SessionOptions& options, const std::string& host, int port, std::string user,
                    std::string password, bool passive)
      : options_(options),
        limits_(LimitsOf(options)),
        handles_(std::make_shared<FtpHandles>()),
        user_(std::move(user)),
        password_(std::move(password)),
        passive_(passive) {
    const std::string hostPart = host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
    base_ = "ftp://" + hostPart + ":" + std::to_string(port > 0 ? port : kDefaultFtpPort) + "/";
  }

  // Connects and logs in.
  [[nodiscard]] bool Login() {
    if (!handles_->multi.valid() || !handles_->easy.valid()) {
      SetLastError(kErrorInternal);
      return false;
    }
    CURL* easy = Prepare(base_);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    Transfer transfer(handles_->multi, easy, Transfer::Protocol::Ftp, limits_);
    return transfer.Run(nullptr);
  }

  bool SetCurrentDirectory(const std::string& folder) override {
    if (Busy()) return false;
    const std::string target = Join(folder_, folder);
    CURL* easy = Prepare(FolderUrl(target));
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    Transfer transfer(handles_->multi, easy, Transfer::Protocol::Ftp, limits_);
    if (!transfer.Run(nullptr)) return false;
    folder_ = target;
    return true;
  }

  std::optional<std::uint64_t> FindFileSize(const std::string& name) override {
    if (Busy()) return std::nullopt;
    std::string listing;
    CURL* easy = Prepare(FolderUrl(folder_));
    Transfer transfer(handles_->multi, easy, Transfer::Protocol::Ftp, limits_);
    if (!transfer.Run(&listing)) return std::nullopt;
    const auto size = ListedSize(listing, name);
    if (!size) SetLastError(kErrorNoMoreFiles);
    return size;
  }

  std::unique_ptr<InternetRequest> OpenFile(const std::string& name) override {
    if (Busy()) return nullptr;
    CURL* easy = Prepare(FolderUrl(folder_) + EscapeFtpPath(name));
    auto lease = std::make_unique<FtpFileLease>(handles_);
    auto request = std::make_unique<CurlRequest<FtpFileLease>>(std::move(lease), handles_->multi, easy,
                                                                Transfer::Protocol::Ftp, limits_);
    if (!request->Open()) return nullptr;
    return request;
  }

 private:
  // One command at a time: while a file is open the connection is busy with it.
  bool Busy() const {
    if (!handles_->fileOpen) return false;
    SetLastError(kErrorFtpTransferInProgress);
    return true;
  }

  // A folder reached from `current` by `folder`: absolute when it starts with "/", else
  // below the current one (the login folder at first).
  static std::string Join(const std::string& current, const std::string& folder) {
    std::string joined = !folder.empty() && folder.front() == '/' ? folder
                         : current.empty() || folder.empty() ? current + folder
                                                             : current + "/" + folder;
    while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    return joined;
  }

  // The address of a folder; libcurl changes to it with one CWD and comes back to the
  // login folder first when the folder is relative.
  std::string FolderUrl(const std::string& folder) const {
    if (folder.empty()) return base_;
    return base_ + EscapeFtpPath(folder) + (folder == "/" ? "" : "/");
  }

  // Resets the handle for the next command; the connection stays in the cache.
  CURL* Prepare(const std::string& url) {
    CURL* easy = handles_->easy.get();
    curl_easy_reset(easy);
    SetSessionOptions(easy, options_);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // FTP goes straight to the server, whatever proxy HTTP requests use.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (!user_.empty() || !password_.empty()) {
      curl_easy_setopt(easy, CURLOPT_USERNAME, user_.c_str());
      curl_easy_setopt(easy, CURLOPT_PASSWORD, password_.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    if (passive_) {
      curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
    }
    // Straight to RETR: no SIZE before it.
    curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    return easy;
  }

  SessionOptions options_;
  curl::Limits limits_;
  std::shared_ptr<FtpHandles> handles_;
  std::string base_;
  std::string user_;
  std::string password_;
  bool passive_;
  std::string folder_;  // relative to the login folder unless it starts with "/"
};

// ---- The session ---------------------------------------------------------------------------

class CurlSession final : public InternetSession {
 public:
  explicit CurlSession(const SessionOptions& options)
      : options_(options), limits_(LimitsOf(options)), multi_(std::make_shared<curl::Multi>()) {}

  [[nodiscard]] bool valid() const { return multi_->valid(); }

  std::unique_ptr<InternetRequest> OpenUrl(const std::string& url, const std::string& headers,
                                           std::uint32_t flags) override {
    std::string address, scheme;
    if (const std::uint32_t error = CheckUrl(url, address, scheme)) {
      SetLastError(error);
      return nullptr;
    }
    auto handles = std::make_unique<UrlHandles>();
    handles->multi = multi_;
    CURL* easy = handles->easy.get();
    if (!easy) {
      SetLastError(kErrorInternal);
      return nullptr;
    }
    SetSessionOptions(easy, options_);
    SetProxy(easy, options_, scheme);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    if (flags & kFlagIgnoreCertCnInvalid) curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);

    const bool ftp = scheme == "ftp";
    if (ftp) {
      curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    } else {
      // The cache is bypassed: every proxy on the way must ask the server again.
      if ((flags & (kFlagReload | kFlagPragmaNoCache)) != 0) {
        if (!HasHeader(headers, "Pragma")) handles->headers.Add("Pragma: no-cache");
        if (!HasHeader(headers, "Cache-Control")) handles->headers.Add("Cache-Control: no-cache");
      }
      handles->headers.AddLines(headers);
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handles->headers.get());
    }

    auto request = std::make_unique<CurlRequest<UrlHandles>>(
        std::move(handles), *multi_, easy, ftp ? Transfer::Protocol::Ftp : Transfer::Protocol::Http, limits_);
    if (!request->Open()) return nullptr;
    return request;
  }

  std::unique_ptr<FtpConnection> ConnectFtp(const std::string& host, int port, const std::string& user,
                                            const std::string& password, bool passive) override {
    if (host.empty()) {
      SetLastError(kErrorInvalidUrl);
      return nullptr;
    }
    auto connection = std::make_unique<CurlFtpConnection>(options_, host, port, user, password, passive);
    if (!connection->Login()) return nullptr;
    return connection;
  }

  PostFailure Post(const std::string& server, const std::string& path, const std::string& body,
                   std::string& response) override {
    response.clear();
    if (server.empty()) {
      SetLastError(kErrorInvalidUrl);
      return PostFailure::Connect;
    }
    std::string address, scheme;
    const std::string url = "http://" + server + (path.empty() || path.front() != '/' ? "/" : "") + path;
    if (const std::uint32_t error = CheckUrl(url, address, scheme)) {
      SetLastError(error);
      return PostFailure::Request;
    }
    curl::Easy handle;
    CURL* easy = handle.get();
    if (!easy) {
      SetLastError(kErrorInternal);
      return PostFailure::Request;
    }
    SetSessionOptions(easy, options_);
    SetProxy(easy, options_, scheme);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    HeaderList headers;
    headers.Add("Content-Type: application/x-www-form-urlencoded");
    headers.Add("Expect:");  // the body goes with the request, not after an interim answer
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

    Transfer transfer(*multi_, easy, Transfer::Protocol::Http, limits_);
    if (transfer.Run(&response)) return PostFailure::None;
    // Once connected, a failed send or read keeps what arrived and is not reported.
    return transfer.Connected() ? PostFailure::None : PostFailure::Connect;
  }

 private:
  SessionOptions options_;
  curl::Limits limits_;
  std::shared_ptr<curl::Multi> multi_;
};

}  // namespace

void curl::ReportFailure(std::uint32_t code, const std::string& reply) {
  SetLastError(code);
  if (code == kInternetExtendedError) t_lastResponse = reply;
}

std::unique_ptr<InternetSession> OpenInternetSession(const SessionOptions& options) {
  auto session = std::make_unique<CurlSession>(options);
  if (!session->valid()) {
    SetLastError(kErrorInternal);
    return nullptr;
  }
  return session;
}

std::string InternetErrorText(std::uint32_t code) {
  switch (code) {
    case 12001: return "No more handles could be generated at this time";
    case kErrorTimeout: return "The operation timed out";
    case kInternetExtendedError: return "The server returned extended information";
    case kErrorInternal: return "An internal error occurred in the Microsoft Internet extensions";
    case kErrorInvalidUrl: return "The URL is invalid";
    case kErrorUnrecognizedScheme: return "The URL does not use a recognized protocol";
    case kErrorNameNotResolved: return "The server name or address could not be resolved";
    case kErrorCannotConnect: return "A connection with the server could not be established";
    case 12030: return "The connection with the server was terminated abnormally";
    case kErrorConnectionReset: return "The connection with the server was reset";
    case kErrorFtpTransferInProgress:
      return "The requested operation cannot be made on the FTP session handle because an operation is already "
             "in progress";
    case 12152: return "The server returned an invalid or unrecognized response";
    case 12156: return "The HTTP redirect request failed";
    case kErrorSecureFailure: return "A security error occurred";
    default: return {};
  }
}

std::string InternetLastResponse() { return t_lastResponse; }

}  // namespace lf::platform
