// The Internet library (WinInet) on Windows: the session, HTTP and FTP requests, and
// the post-update report.
#include "windows_headers.h"  // first: the seam's names must not be renamed

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/text.h"
#include "common/win32.h"
#include "engine/platform.h"

namespace lf::platform {
namespace {

// ---- Handles of a session that may be closed under them ------------------------------
//
// Closing a session handle closes every handle opened through it, and the library may
// hand a closed handle's value to the next handle it opens. Each handle therefore
// remembers the session handle it came from; once that one has been closed, the handle
// is neither used nor closed again.

struct SessionHandleState {
  std::atomic<bool> closed{false};
};
using SessionLife = std::shared_ptr<SessionHandleState>;

class ChildHandle {
 public:
  ChildHandle(HINTERNET handle, SessionLife life) : handle_(handle), life_(std::move(life)) {}
  ChildHandle(ChildHandle&&) = default;
  ChildHandle& operator=(ChildHandle&&) = delete;
  ~ChildHandle() {
    if (life_ && life_->closed) (void)handle_.release();  // closed with its session
  }
  // The handle while its session is open; null (and LastError set) after.
  HINTERNET get() const {
    if (!life_ || life_->closed) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    return handle_.get();
  }
  const SessionLife& life() const { return life_; }

 private:
  win::InternetHandle handle_;
  SessionLife life_;
};

void SetDword(HINTERNET h, DWORD option, int value) {
  DWORD v = static_cast<DWORD>(value);
  (void)::InternetSetOptionW(h, option, &v, sizeof v);
}

void SetText(HINTERNET h, DWORD option, const std::string& value) {
  std::wstring v = Widen(value);
  (void)::InternetSetOptionW(h, option, v.data(), static_cast<DWORD>(v.size()));
}

// ---- Opening within our own time limits -------------------------------------------------
//
// The library does not keep its connect time-out: a connection to a host that drops
// packets blocks for minutes. So each blocking open runs on a worker thread while the
// calling thread waits with its window messages processed, and the library's status
// notifications tell the phase: until the connection is made the connect time-out counts,
// from then (and after each request sent) the receive time-out. When the time is up the
// caller gives the open up by closing the session handle it runs in, which makes the
// library abandon it, and reports ERROR_INTERNET_TIMEOUT.

struct OpenPhase {
  std::atomic<bool> connected{false};
  std::atomic<DWORD> since{0};
};

// Notifications name their open by an id, not a pointer: they may come after it ended.
std::mutex g_phaseMutex;
std::map<DWORD_PTR, std::shared_ptr<OpenPhase>> g_phases;
DWORD_PTR g_nextPhaseId = 1;

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  bool connected = false;
  switch (status) {
    case INTERNET_STATUS_CONNECTING_TO_SERVER: connected = false; break;  // also after a redirect
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
    case INTERNET_STATUS_REQUEST_SENT: connected = true; break;
    default: return;
  }
  std::lock_guard lock(g_phaseMutex);
  const auto found = g_phases.find(context);
  if (found == g_phases.end()) return;
  found->second->connected = connected;
  found->second->since = ::GetTickCount();
}

struct Limits {
  int connectMs = 0;  // 0: none of ours
  int receiveMs = 0;
};

// Waits for `done` while dispatching the thread's messages; false when a limit passed.
// A WM_QUIT met on the way is posted again once the wait is over.
bool WaitProcessingMessages(HANDLE done, const OpenPhase& phase, const Limits& limits) {
  const bool limited = limits.connectMs > 0 || limits.receiveMs > 0;
  bool inTime = true;
  bool quit = false;
  WPARAM quitCode = 0;
  for (;;) {
    DWORD wait = INFINITE;
    if (limited) {
      // Woken at least every 50 ms, so that a change of phase is seen.
      const int limit = phase.connected ? limits.receiveMs : limits.connectMs;
      wait = 50;
      if (limit > 0) {
        const DWORD elapsed = ::GetTickCount() - phase.since;
        if (elapsed >= static_cast<DWORD>(limit)) {
          inTime = false;
          break;
        }
        wait = std::min<DWORD>(static_cast<DWORD>(limit) - elapsed, 50);
      }
    }
    const DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &done, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_FAILED) {
      ::WaitForSingleObject(done, INFINITE);
      break;
    }
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = msg.wParam;
        continue;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  if (quit) ::PostQuitMessage(static_cast<int>(quitCode));
  return inTime;
}

// What an open made: the handle asked for and, for an HTTP request, the connection to
// its server that the request runs on. On failure `error` says why, and whatever was
// made is closed by the caller (never by the worker, which may have been abandoned).
struct Opened {
  HINTERNET connection = nullptr;
  HINTERNET handle = nullptr;
  DWORD error = 0;
};

// What the worker thread found, shared with the waiting caller.
struct OpenOutcome {
  std::mutex mutex;
  bool finished = false;
  bool abandoned = false;
  Opened opened;
  win::UniqueHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// The library's own receive time-out shows as an aborted connection (or, from a read,
// as the socket's time-out); once our limit for the phase has passed it is a time-out.
bool LibraryTimedOut(DWORD error, const OpenPhase& phase, const Limits& limits) {
  if (error != ERROR_INTERNET_TIMEOUT && error != ERROR_INTERNET_CONNECTION_ABORTED && error != WSAETIMEDOUT)
    return false;
  const int limit = phase.connected ? limits.receiveMs : limits.connectMs;
  return limit > 0 && ::GetTickCount() - phase.since + 50 >= static_cast<DWORD>(limit);
}

void CloseOpened(const Opened& opened) {
  if (opened.handle) ::InternetCloseHandle(opened.handle);
  if (opened.connection) ::InternetCloseHandle(opened.connection);
}

// Runs open(context) within the limits. On success the handles it made; otherwise
// nothing, with LastError set (ERROR_INTERNET_TIMEOUT when the time ran out, after
// giveUp closed the session the open ran in).
std::optional<Opened> OpenWithinLimits(const Limits& limits, const std::function<void()>& giveUp,
                                       std::function<Opened(DWORD_PTR)> open) {
  auto phase = std::make_shared<OpenPhase>();
  phase->since = ::GetTickCount();
  DWORD_PTR id = 0;
  {
    std::lock_guard lock(g_phaseMutex);
    id = g_nextPhaseId++;
    g_phases.emplace(id, phase);
  }

  auto outcome = std::make_shared<OpenOutcome>();
  const auto work = [outcome, open, id]() noexcept {
    Opened opened;
    opened.error = ERROR_NOT_ENOUGH_MEMORY;
    try {
      opened = open(id);
    } catch (...) {
    }
    std::lock_guard lock(outcome->mutex);
    // An abandoned open's handles went with their closed session: they are left alone.
    if (!outcome->abandoned) outcome->opened = opened;
    outcome->finished = true;
    ::SetEvent(outcome->done.get());
  };
  bool threaded = false;
  if (outcome->done) {
    try {
      std::thread(work).detach();
      threaded = true;
    } catch (const std::system_error&) {
    }
  }
  if (!threaded) {
    work();  // no thread to be had: open on this thread, under the library's own limits
  } else {
    (void)WaitProcessingMessages(outcome->done.get(), *phase, limits);
  }
  {
    std::lock_guard lock(g_phaseMutex);
    g_phases.erase(id);
  }

  std::unique_lock lock(outcome->mutex);
  if (!outcome->finished) {
    outcome->abandoned = true;
    lock.unlock();
    giveUp();
    ::SetLastError(ERROR_INTERNET_TIMEOUT);
    return std::nullopt;
  }
  const Opened opened = outcome->opened;
  if (opened.handle && opened.error == 0) return opened;
  CloseOpened(opened);
  ::SetLastError(LibraryTimedOut(opened.error, *phase, limits) ? ERROR_INTERNET_TIMEOUT : opened.error);
  return std::nullopt;
}

// ---- Requests and FTP -------------------------------------------------------------------

class Win32Request final : public InternetRequest {
 public:
  // `connection`, when given, is the request's own connection to its server, closed after it.
  Win32Request(ChildHandle h, ChildHandle connection) : connection_(std::move(connection)), h_(std::move(h)) {}

  std::uint32_t StatusCode() override {
    DWORD code = 0;
    DWORD size = sizeof code;
    const HINTERNET h = h_.get();
    if (!h || !::HttpQueryInfoW(h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr)) return 0;
    return code;
  }

  std::optional<std::uint32_t> ContentLength() override {
    DWORD length = 0;
    DWORD size = sizeof length;
    const HINTERNET h = h_.get();
    if (!h || !::HttpQueryInfoW(h, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr))
      return std::nullopt;
    return length;
  }

  bool Read(void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    const HINTERNET h = h_.get();
    DWORD read = 0;
    if (!h) return false;
    if (!::InternetReadFile(h, buffer, static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)), &read)) {
      // Some versions of the library pass the socket's time-out through unchanged.
      if (::GetLastError() == WSAETIMEDOUT) ::SetLastError(ERROR_INTERNET_TIMEOUT);
      return false;
    }
    got = read;
    return true;
  }

 private:
  ChildHandle connection_;
  ChildHandle h_;
};

class Win32Ftp final : public FtpConnection {
 public:
  Win32Ftp(ChildHandle h, int receiveTimeoutMs) : h_(std::move(h)), receiveTimeoutMs_(receiveTimeoutMs) {}

  bool SetCurrentDirectory(const std::string& folder) override {
    const HINTERNET h = h_.get();
    return h && ::FtpSetCurrentDirectoryW(h, Widen(folder).c_str());
  }

  std::optional<std::uint64_t> FindFileSize(const std::string& name) override {
    // The size comes from the listing: FtpGetFileSize answers 0 on some systems.
    const HINTERNET h = h_.get();
    if (!h) return std::nullopt;
    WIN32_FIND_DATAW found{};
    const win::InternetHandle search(::FtpFindFirstFileW(h, Widen(name).c_str(), &found,
                                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!search) return std::nullopt;
    return (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  }

  std::unique_ptr<InternetRequest> OpenFile(const std::string& name) override {
    const HINTERNET h = h_.get();
    if (!h) return nullptr;
    const HINTERNET file = ::FtpOpenFileW(h, Widen(name).c_str(), GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    if (!file) return nullptr;
    if (receiveTimeoutMs_ > 0) SetDword(file, INTERNET_OPTION_RECEIVE_TIMEOUT, receiveTimeoutMs_);
    return std::make_unique<Win32Request>(ChildHandle(file, h_.life()), ChildHandle(nullptr, h_.life()));
  }

 private:
  ChildHandle h_;
  int receiveTimeoutMs_;
};

// "host" or "host:port"; the port is 80 unless given.
void SplitServer(const std::string& server, std::string& host, INTERNET_PORT& port) {
  host = server;
  port = INTERNET_DEFAULT_HTTP_PORT;
  const std::size_t colon = server.rfind(':');
  if (colon == std::string::npos || server.find(':') != colon || colon + 1 == server.size()) return;
  unsigned long number = 0;
  for (std::size_t i = colon + 1; i < server.size(); ++i) {
    if (server[i] < '0' || server[i] > '9' || number > 65535) return;
    number = number * 10 + static_cast<unsigned long>(server[i] - '0');
  }
  if (number == 0 || number > 65535) return;
  host = server.substr(0, colon);
  port = static_cast<INTERNET_PORT>(number);
}

void ProcessPendingMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// ---- HTTP requests -------------------------------------------------------------------------
//
// An HTTP request is made in the steps InternetOpenUrl takes (connect to the server, open
// the request, send it), so that its settings are on the request before it is sent: set
// on the handle InternetOpenUrl returns, some versions of the library never apply them.

// What a request takes from the session; copied, as a worker may outlive the session.
struct RequestSettings {
  int receiveTimeoutMs = 0;
  std::string proxyUser;
  std::string proxyPassword;
  bool ignoreCertErrors = false;
};

// The receive time-out takes effect on a request handle; the proxy's credentials go to
// the proxy through the request, never into its address.
void Configure(HINTERNET request, const RequestSettings& settings) {
  if (settings.receiveTimeoutMs > 0) SetDword(request, INTERNET_OPTION_RECEIVE_TIMEOUT, settings.receiveTimeoutMs);
  if (!settings.proxyUser.empty()) {
    SetText(request, INTERNET_OPTION_PROXY_USERNAME, settings.proxyUser);
    SetText(request, INTERNET_OPTION_PROXY_PASSWORD, settings.proxyPassword);
  }
}

struct HttpTarget {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring user;
  std::wstring password;
  std::wstring object;  // path and query
};

// The parts of an http or https address; nothing for any other.
std::optional<HttpTarget> CrackHttpUrl(const std::wstring& url) {
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  // Non-zero lengths ask for pointers into the address.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength = 1;
  parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (url.empty() || !::InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
  const auto part = [](const wchar_t* text, DWORD length) {
    return text ? std::wstring(text, length) : std::wstring();
  };
  HttpTarget target;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  target.host = part(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.user = part(parts.lpszUserName, parts.dwUserNameLength);
  target.password = part(parts.lpszPassword, parts.dwPasswordLength);
  target.object = part(parts.lpszUrlPath, parts.dwUrlPathLength) + part(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.object.empty()) target.object = L"/";
  if (target.host.empty()) return std::nullopt;
  return target;
}

// Runs on the worker thread: everything it needs is passed by value.
Opened OpenHttp(HINTERNET session, const HttpTarget& target, const std::wstring& headers, DWORD flags,
                const RequestSettings& settings, DWORD_PTR context) {
  Opened o;
  o.connection = ::InternetConnectW(session, target.host.c_str(), target.port,
                                    target.user.empty() ? nullptr : target.user.c_str(),
                                    target.user.empty() ? nullptr : target.password.c_str(), INTERNET_SERVICE_HTTP,
                                    0, context);
  if (!o.connection) {
    o.error = ::GetLastError();
    return o;
  }
  static const wchar_t* const kAccept[] = {L"*/*", nullptr};
  o.handle = ::HttpOpenRequestW(o.connection, nullptr, target.object.c_str(), nullptr, nullptr,
                                const_cast<const wchar_t**>(kAccept), flags | (target.secure ? INTERNET_FLAG_SECURE : 0),
                                context);
  if (!o.handle) {
    o.error = ::GetLastError();
    return o;
  }
  Configure(o.handle, settings);
  if (target.secure && settings.ignoreCertErrors) {
    // Unknown authority, wrong name, out of date.
    DWORD security = 0;
    DWORD size = sizeof security;
    (void)::InternetQueryOptionW(o.handle, INTERNET_OPTION_SECURITY_FLAGS, &security, &size);
    security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    (void)::InternetSetOptionW(o.handle, INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security);
  }
  if (!::HttpSendRequestW(o.handle, headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
                          nullptr, 0))
    o.error = ::GetLastError();
  return o;
}

// ---- The session ----------------------------------------------------------------------------

class Win32Session final : public InternetSession {
 public:
  explicit Win32Session(SessionOptions options) : options_(std::move(options)) {}

  // Opens the session handle with the options; false with LastError set.
  bool Open() {
    const std::wstring agent = Widen(options_.agent);
    const std::wstring proxy = Widen(options_.proxy);
    handle_.Reset(::InternetOpenW(agent.c_str(), proxy.empty() ? INTERNET_OPEN_TYPE_PRECONFIG : INTERNET_OPEN_TYPE_PROXY,
                                  proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0));
    life_ = std::make_shared<SessionHandleState>();
    if (!handle_) return false;
    const HINTERNET h = handle_.get();
    if (options_.connectTimeoutMs > 0) SetDword(h, INTERNET_OPTION_CONNECT_TIMEOUT, options_.connectTimeoutMs);
    if (options_.receiveTimeoutMs > 0)
      SetDword(h, INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, options_.receiveTimeoutMs);
    // Unknown authority, wrong name, out of date; each secure request gets them too.
    if (options_.ignoreCertErrors)
      SetDword(h, INTERNET_OPTION_SECURITY_FLAGS,
               SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                   SECURITY_FLAG_IGNORE_CERT_DATE_INVALID);
    ::InternetSetStatusCallbackW(h, OnStatus);
    return true;
  }

  std::unique_ptr<InternetRequest> OpenUrl(const std::string& url, const std::string& headers,
                                           std::uint32_t flags) override {
    if (!handle_) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    const HINTERNET session = handle_.get();
    const SessionLife life = life_;
    const std::wstring wurl = Widen(url);
    const std::wstring wheaders = Widen(headers);
    const RequestSettings settings = Settings();
    const auto target = CrackHttpUrl(wurl);
    const auto opened = OpenWithinLimits(TimeLimits(), [this] { GiveUp(); }, [=](DWORD_PTR context) {
      if (target) return OpenHttp(session, *target, wheaders, flags, settings, context);
      // Other addresses (FTP), and those the library refuses with its own error.
      Opened o;
      o.handle = ::InternetOpenUrlW(session, wurl.c_str(), wheaders.empty() ? nullptr : wheaders.c_str(),
                                    static_cast<DWORD>(wheaders.size()), flags, context);
      if (!o.handle) o.error = ::GetLastError();
      return o;
    });
    if (!opened) return nullptr;
    if (!target) Configure(opened->handle, settings);
    return std::make_unique<Win32Request>(ChildHandle(opened->handle, life), ChildHandle(opened->connection, life));
  }

  std::unique_ptr<FtpConnection> ConnectFtp(const std::string& host, int port, const std::string& user,
                                            const std::string& password, bool passive) override {
    if (!handle_) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    const HINTERNET session = handle_.get();
    const SessionLife life = life_;
    const std::wstring whost = Widen(host);
    const std::wstring wuser = Widen(user);
    const std::wstring wpassword = Widen(password);
    const auto wport = static_cast<INTERNET_PORT>(port > 0 && port <= 65535 ? port : INTERNET_DEFAULT_FTP_PORT);
    const auto opened = OpenWithinLimits(TimeLimits(), [this] { GiveUp(); }, [=](DWORD_PTR context) {
      // No user name: the library's anonymous login.
      Opened o;
      o.handle = ::InternetConnectW(session, whost.c_str(), wport, wuser.empty() ? nullptr : wuser.c_str(),
                                    wuser.empty() ? nullptr : wpassword.c_str(), INTERNET_SERVICE_FTP,
                                    passive ? INTERNET_FLAG_PASSIVE : 0, context);
      if (!o.handle) o.error = ::GetLastError();
      return o;
    });
    if (!opened) return nullptr;
    if (options_.receiveTimeoutMs > 0)
      SetDword(opened->handle, INTERNET_OPTION_RECEIVE_TIMEOUT, options_.receiveTimeoutMs);
    return std::make_unique<Win32Ftp>(ChildHandle(opened->handle, life), options_.receiveTimeoutMs);
  }

  PostFailure Post(const std::string& server, const std::string& path, const std::string& body,
                   std::string& response) override {
    // A session of its own with the system's settings: the report never goes through
    // the update's proxy.
    const win::InternetHandle session(
        ::InternetOpenW(Widen(options_.agent).c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return PostFailure::Connect;
    std::string host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    SplitServer(server, host, port);
    const win::InternetHandle connection(
        ::InternetConnectW(session.get(), Widen(host).c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1));
    if (!connection) return PostFailure::Connect;
    const win::InternetHandle request(::HttpOpenRequestW(connection.get(), L"POST", Widen(path).c_str(), nullptr,
                                                         nullptr, nullptr, INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS, 1));
    if (!request) return PostFailure::Request;
    response.clear();
    static const char kContentType[] = "Content-Type: application/x-www-form-urlencoded";
    std::string data = body;
    if (!::HttpSendRequestA(request.get(), kContentType, static_cast<DWORD>(sizeof kContentType - 1),
                            data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size())))
      return PostFailure::None;
    char buffer[4096];
    for (;;) {
      ProcessPendingMessages();
      DWORD got = 0;
      if (!::InternetReadFile(request.get(), buffer, sizeof buffer, &got) || got == 0) break;
      response.append(buffer, got);
    }
    return PostFailure::None;
  }

 private:
  Limits TimeLimits() const { return {options_.connectTimeoutMs, options_.receiveTimeoutMs}; }
  RequestSettings Settings() const {
    return {options_.receiveTimeoutMs, options_.proxyUser, options_.proxyPassword, options_.ignoreCertErrors};
  }

  // An open ran out of time: closing the session makes the library abandon it. A fresh
  // session handle with the same options serves the requests that follow.
  void GiveUp() {
    life_->closed = true;
    handle_.Reset();
    (void)Open();
  }

  SessionOptions options_;
  win::InternetHandle handle_;
  SessionLife life_ = std::make_shared<SessionHandleState>();
};

}  // namespace

std::unique_ptr<InternetSession> OpenInternetSession(const SessionOptions& options) {
  auto session = std::make_unique<Win32Session>(options);
  if (!session->Open()) return nullptr;
  return session;
}

}  // namespace lf::platform
