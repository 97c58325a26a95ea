// Transfers: the connection, fetching one file over HTTP, FTP or from a file share
// through a temporary file, the progress and cancel hooks, and LZ expansion.
#include <algorithm>

#include "common/text.h"
#include "engine/base64.h"
#include "engine/cabinet.h"
#include "engine/paths.h"
#include "engine/platform.h"
#include "engine/sha256.h"
#include "engine/signature.h"
#include "engine/status.h"
#include "engine/update_engine.h"
#include "path_text.h"

namespace lf {
namespace {

// Deletes everything up to and including the first `sep`, as long as one is left.
void DropThrough(std::string& s, char sep) {
  // Repeats until no separator is left, so only the text after the last one remains. For example,
  // "a/b/c.zip" becomes "c.zip", and a string that ends in the separator becomes empty.
  for (std::size_t at; (at = s.find(sep)) != std::string::npos;) s.erase(0, at + 1);
}

// Network reads use 4 KB pieces in a stack buffer in URLGetFile. Local copies use 32 KB pieces
// from a heap vector.
constexpr std::size_t kNetworkChunk = 4096;
constexpr std::size_t kLocalChunk = 32768;

}  // namespace

// ---- Addresses ----------------------------------------------------------------------

std::string TUpdateEngine::URLtoFile(const std::string& url) {
  std::string name = url;
  DropThrough(name, '/');
  DropThrough(name, '\\');
  DropThrough(name, '?');
  // The hook sees the original address and may rewrite the name in place; whatever it leaves is
  // what is returned.
  if (OnFileNameFromURL) OnFileNameFromURL(*this, url, name);
  return name;
}

std::string TUpdateEngine::URLToDomain(const std::string& url) {
  std::string s = url;
  if (const std::size_t at = s.find("://"); at != std::string::npos) s.erase(0, at + 3);
  if (const std::size_t at = s.find('/'); at != std::string::npos) s.erase(at);
  if (const std::size_t at = s.find('\\'); at != std::string::npos) s.erase(at);
  return s;
}

std::string TUpdateEngine::MakeProxyUrl(const std::string& url, const std::string& proxyuser,
                                        const std::string& proxypwd) {
  if (AsciiUpper(url.substr(0, 7)) == "HTTP://" && !proxyuser.empty())
    return "http://" + proxyuser + ":" + proxypwd + "@" + url.substr(7);
  return url;
}

// ---- Connection state ------------------------------------------------------------------

bool TUpdateEngine::Connected() {
  if (URL.find("127.0.0.1") != std::string::npos) return true;
  std::uint32_t flags = 0;
  // Any nonzero state counts as connected, including a negative one, whereas ConnectionType needs
  // a positive result.
  return platform::InternetGetConnectedState(flags) != 0;
}

int TUpdateEngine::ConnectionType() {
  std::uint32_t flags = 0;
  // Returns the flags filled in by the platform call, or -1 when that call reports no connection.
  return platform::InternetGetConnectedState(flags) > 0 ? static_cast<int>(flags) : -1;
}

void TUpdateEngine::HangUp() {
  // Hangs up only when a connection is seen, so calling it while offline does nothing.
  if (Connected()) platform::InternetAutodialHangup();
}

int TUpdateEngine::StartConnection() {
  // Any earlier FTP connection, session and borrowed pointer are dropped first. The FTP connection
  // goes before the session it was opened from, the same order StopConnection uses.
  ftp_.reset();
  session_.reset();
  connection_ = nullptr;
  // File-share updates need no Internet session, so this returns 0 with none open.
  if (UpdateType == fileUpdate) return 0;
  ReportStatus(918, "", 3, 0);
  // With wucNone it returns 0 before any session is opened.
  if (UpdateConnect == wucNone) return 0;
  const bool prompt = UpdateConnect == wucConnectPrompt || UpdateConnect == wucConnectPromptHangup;
  const bool silent = UpdateConnect == wucConnectSilent || UpdateConnect == wucConnectSilentHangup;
  // Return codes are 0 for success, 1 when offline and not allowed to connect, 2 when the session
  // cannot be opened, and 3 when dialing fails.
  if (!Connected() && UpdateConnect == wucNoConnect) return 1;
  // The prompted and silent modes differ only in the status text and the value passed to
  // InternetAutodial.
  if (!Connected() && prompt) {
    ReportStatus(919, "", 3, 0);
    if (platform::InternetAutodial(1) == 0) {
      ReportStatus(953, "", 3, 0);
      return 3;
    }
    // dialed_ records that this engine opened the line, so StopConnection hangs up only a
    // connection it made itself.
    dialed_ = true;
  }
  if (!Connected() && silent) {
    ReportStatus(920, "", 3, 0);
    if (platform::InternetAutodial(2) == 0) {
      ReportStatus(953, "", 3, 0);
      return 3;
    }
    dialed_ = true;
  }
  ReportStatus(921, "", 3, 0);

  platform::SessionOptions options;
  options.agent = Agent;
  options.proxy = Proxy;
  options.proxyUser = ProxyUserID;
  options.proxyPassword = ProxyPassword;
  // Negative timeouts are raised to 0 before they reach the platform.
  options.connectTimeoutMs = std::max(TimeOut, 0);
  options.receiveTimeoutMs = std::max(ReceiveTimeOut, 0);
  // This covers certificate checks for the whole session; URLGetFile also adds per-request ignore
  // flags.
  options.ignoreCertErrors = CertCheck == ccDisable;
  session_ = platform::OpenInternetSession(options);
  if (!session_) {
    ReportStatus(922, "", 1, 0);
    return 2;
  }
  // For HTTP the session itself serves as the connection handle; for FTP, FTPConnect supplies one
  // later.
  if (UpdateType == httpUpdate) connection_ = session_.get();
  // StopConnection clears this flag again.
  inProgress_ = true;
  return 0;
}

int TUpdateEngine::FTPConnect() {
  ftpDirectorySet_ = false;
  ReportStatus(923, Host, 3, 0);
  // Credentials are sent only when both user and password are set; otherwise both are passed
  // empty.
  const bool credentials = !UserID.empty() && !Password.empty();
  ftp_ = session_ ? session_->ConnectFtp(Host, Port, credentials ? UserID : std::string(),
                                         credentials ? Password : std::string(), FTPPassive)
                  : nullptr;
  // Without a session, the last error is set to invalid handle, so the -1 comes with an error
  // code.
  if (!session_) platform::SetLastError(platform::kErrorInvalidHandle);
  // connection_ borrows from ftp_ and is null when the connect failed.
  connection_ = ftp_.get();
  return ftp_ ? 0 : -1;
}

int TUpdateEngine::StopConnection() {
  // File-share updates opened nothing, so for them only the control-file cleanup and the flag
  // reset apply.
  if (UpdateType != fileUpdate) {
    if (UpdateType == ftpUpdate && ftp_) {
      ftp_.reset();
      ReportStatus(954, "", 3, 0);
    }
    connection_ = nullptr;
    if (session_) {
      session_.reset();
      ReportStatus(949, "", 3, 0);
    }
    // Hangs up only when this engine dialed and the mode asks for a hang-up.
    if (dialed_ && (UpdateConnect == wucConnectPromptHangup || UpdateConnect == wucConnectSilentHangup)) {
      platform::InternetAutodialHangup();
      ReportStatus(955, "", 3, 0);
    }
    ReportStatus(949, "", 3, 0);
  }
  // The downloaded control file is removed on every stop, file-share updates included.
  if (!controlFileName_.empty()) platform::DeleteFile(controlFileName_);
  inProgress_ = false;
  return 0;
}

// ---- Progress and cancel -----------------------------------------------------------------

void TUpdateEngine::ReportFileProgress(const std::string& FileName, int Pos, int Size) {
  // The progress window shows only the file's name part, while the hook gets the full path.
  if (progressWindow_) UI().SetProgress("Downloading: " + FileNamePart(FileName), Pos, Size);
  if (OnFileProgress) OnFileProgress(*this, FileName, Pos, Size);
}

void TUpdateEngine::QueryCancel(bool& Cancel) {
  if (OnProgressCancel) OnProgressCancel(*this, Cancel);
  // Status 964 is reported whenever Cancel is true after the hook, including when it was already
  // true on entry.
  if (Cancel) ReportStatus(964, "", 0, 0);
}

// ---- Putting a file in place -----------------------------------------------------------

bool TUpdateEngine::DeleteOldTarget(const std::string& target) {
  // A missing target counts as deleted.
  if (!platform::FileExists(target)) return true;
  if (platform::DeleteFile(target)) return true;
  // A read-only or hidden file may refuse deletion, so those attributes are cleared and the delete
  // is tried once more.
  platform::ClearReadOnlyHidden(target);
  if (platform::DeleteFile(target)) return true;
  // The failure is both reported and written to the update log before false is returned.
  ReportStatus(972, target, 19, 6);
  AppendLogLine("Unable to delete file " + target);
  return false;
}

bool TUpdateEngine::RenameIntoPlace(const std::string& temp, const std::string& target) {
  // On failure this method leaves the temporary file where it is.
  if (platform::MoveFile(temp, target)) return true;
  ReportStatus(973, temp + " to " + target, 19, 7);
  AppendLogLine("Unable to rename file " + temp + " to " + target);
  return false;
}

// ---- Fetching -----------------------------------------------------------------------------

bool TUpdateEngine::URLGetFile(platform::InternetHandle* hfile, const std::string& url, const std::string& tgt,
                               bool uncompress) {
  ReportStatus(915, url, 3, 0);
  const std::string name = URLtoFile(url);

  // A file-share update copies straight from the source path. CopyLocalFile handles the temporary
  // file and the digest check.
  if (UpdateType == fileUpdate) {
    const std::string target = FileNamePart(tgt).empty() ? tgt + name : tgt;
    if (!CopyLocalFile(url, target)) return false;
    CustomProcess(target);
    if (uncompress) {
      // Here a ".CAB" anywhere in the upper-cased path counts as a cabinet, whereas the download
      // path below compares only the extension.
      if (AsciiUpper(target).find(".CAB") == std::string::npos) {
        ExpandLZFile(target);
      } else {
        ReportStatus(965, target, 3, 0);
        (void)ExtractCabinet(target, tgt);
        if (!KeepIntermediateFiles) platform::DeleteFile(target);
      }
    }
    return true;
  }

  // The proxy's credentials go to the proxy through the session (see StartConnection),
  // never into the address, which would hand them to the update server in the clear.
  const std::string& requestUrl = url;
  // request stays null on any failure and is checked once below for both protocols.
  std::unique_ptr<platform::InternetRequest> request;
  std::uint32_t size = 0;

  if (UpdateType == httpUpdate) {
    std::uint32_t flags = platform::kFlagReload | platform::kFlagNoCacheWrite | platform::kFlagPragmaNoCache;
    if (HTTPKeepAliveAuthentication) flags |= platform::kFlagKeepConnection;
    if (ExistingConnection) flags |= platform::kFlagExistingConnect;
    if (CertCheck == ccDisable) flags |= platform::kFlagIgnoreCertDateInvalid | platform::kFlagIgnoreCertCnInvalid;

    // A cancelled prompt reports 956 and fails the whole fetch. Accepted credentials replace
    // UserID and Password for later requests as well.
    const auto prompt = [&]() {
      std::string user, password;
      if (!UI().PromptCredentials("Connect to " + URLToDomain(url), user, password)) {
        ReportStatus(956, "Authentication cancelled", 0, 0);
        return false;
      }
      UserID = user;
      Password = password;
      return true;
    };
    // waAlways asks up front when either part is missing, whereas waAuto asks only after a 401.
    if (Authenticate == waAlways && (UserID.empty() || Password.empty()) && !prompt()) return false;

    // For HTTP, hfile must be an InternetSession. Any other handle leaves session null, which sets
    // invalid handle and ends with request null.
    auto* session = dynamic_cast<platform::InternetSession*>(hfile);
    for (;;) {
      std::string headers;
      if (!UserID.empty() || !Password.empty())
        headers = "Authorization: Basic " + Base64Encode(UserID + ":" + Password) + "\r\n\r\n";
      if (!session) platform::SetLastError(platform::kErrorInvalidHandle);
      request = session ? session->OpenUrl(requestUrl, headers, flags) : nullptr;
      if (!request) break;
      const std::uint32_t status = request->StatusCode();
      // With waAuto, each 401 drops the request and prompts again. The loop ends only on success,
      // on another status, on a failed open or on a cancelled prompt.
      if (status == 401 && Authenticate == waAuto) {
        request.reset();
        if (!prompt()) return false;
        continue;
      }
      // Statuses below 300 are accepted. Anything else, such as 404, is reported as 916 ("Http
      // status : 404") with the status as the error code, and the fetch fails.
      if (status < 300) break;
      ReportStatus(916, std::to_string(status), 6, static_cast<int>(status));
      return false;
    }
    // Without a Content-Length the size stays 0, which turns off the truncation check below.
    if (request) size = request->ContentLength().value_or(0);
  } else {
    auto* ftp = dynamic_cast<platform::FtpConnection*>(hfile);
    // The FTP folder is changed once per connection, because FTPConnect clears ftpDirectorySet_. A
    // failed change is only reported, and the fetch goes on in the current folder.
    if (ftp && !FTPDirectory.empty() && !ftpDirectorySet_) {
      const std::string folder = ResolvePrefixes(FTPDirectory);
      ReportStatus(974, folder, 3, 0);
      if (!ftp->SetCurrentDirectory(folder)) ReportStatus(975, folder, 3, 8);
      ftpDirectorySet_ = true;
    }
    if (ftp) {
      // A size that cannot be found is taken as 0.
      size = static_cast<std::uint32_t>(ftp->FindFileSize(name).value_or(0));
      request = ftp->OpenFile(name);
    } else {
      platform::SetLastError(platform::kErrorInvalidHandle);
    }
  }

  if (!request) {
    Error();
    ReportStatus(917, url, 2, 1);
    return false;
  }

  // Receive into a temporary file; only a complete transfer takes the target's name.
  const std::string target = tgt + URLtoFile(requestUrl);
  const auto temp = platform::CreateTempFile(WinTempDir(), "UPD");
  auto out = temp ? platform::CreateForWriting(*temp) : nullptr;
  // Failing to create the temporary file throws rather than returning false.
  if (!out) throw EInOutError("Cannot create a temporary file in " + WinTempDir());

  bool result = false;
  bool readError = false;
  bool writeError = false;
  // Starts from cancelled_, so a cancel left from an earlier file stops this one before its first
  // read, and the fetch returns false.
  bool cancel = cancelled_;
  std::uint32_t total = 0;
  char buffer[kNetworkChunk];
  // got starts at 1 only so the loop is entered; a read of 0 bytes marks the end of the body.
  for (std::size_t got = 1; !cancel && got > 0;) {
    UI().ProcessMessages();
    if (!request->Read(buffer, sizeof buffer, got)) {
      readError = true;
      break;
    }
    if (got > 0 && !out->Write(buffer, got)) {
      writeError = true;
      break;
    }
    total += static_cast<std::uint32_t>(got);
    // Progress goes out after every piece, including the final empty read; the size is 0 when it
    // is unknown.
    ReportFileProgress(target, static_cast<int>(total), static_cast<int>(size));
    cancel = cancelled_;
    QueryCancel(cancel);
    // result becomes true once any byte has arrived, so an empty body counts as a failure.
    if (got > 0) result = true;
  }
  // A body that ends before its announced length was cut off, whatever the library says.
  if (!readError && !cancel && size > 0 && total < size) readError = true;
  // The request and the file are closed before the temporary file is deleted or renamed.
  request.reset();
  const bool closed = out->Close();
  // The cancel state is stored, so the next fetch starts out already cancelled.
  cancelled_ = cancel;
  // A write or close failure deletes the temporary file and throws, whereas a read failure only
  // returns false.
  if (writeError || !closed) {
    platform::DeleteFile(*temp);
    throw EInOutError("Cannot write the temporary file " + *temp);
  }

  if (cancel || readError || !result) {
    // A temporary file that cannot be deleted is only noted in the log.
    if (!platform::DeleteFile(*temp)) AppendLogLine("Unable to delete file " + *temp);
    return false;
  }

  // When a signed control file supplied a SHA-256, it is checked here. A refused file is discarded
  // before the old target is touched.
  if (!TempFileAccepted(*temp)) {
    platform::DeleteFile(*temp);
    return false;
  }
  // A failed delete or rename still runs CustomProcess and unpacking, but the call then returns
  // false.
  if (!DeleteOldTarget(target)) result = false;
  if (!RenameIntoPlace(*temp, target)) result = false;
  CustomProcess(target);
  if (uncompress) {
    // Files without a .CAB extension go to ExpandLZFile, while cabinets are extracted into tgt.
    if (UpperExtension(target) != ".CAB") {
      ExpandLZFile(target);
    } else {
      (void)ExtractCabinet(target, tgt);
      if (!KeepIntermediateFiles) platform::DeleteFile(target);
    }
  }
  return result;
}

bool TUpdateEngine::CopyLocalFile(const std::string& source, const std::string& target) {
  // Status codes here are 912 for the same path, 913 for an unreadable source and 914 for a
  // missing or zero size.
  if (source == target) {
    ReportStatus(912, source, 10, 3);
    return false;
  }
  auto in = platform::OpenForReading(source);
  if (!in) {
    ReportStatus(913, source, 2, 1);
    return false;
  }
  const auto size = platform::FileSize(source);
  if (!size) {
    ReportStatus(914, source, 10, 2);
    return false;
  }
  const auto temp = platform::CreateTempFile(WinTempDir(), "UPD");
  auto out = temp ? platform::CreateForWriting(*temp) : nullptr;
  // Unlike URLGetFile, this returns false rather than throwing when the temporary file cannot be
  // created.
  if (!out) return false;

  std::vector<char> buffer(kLocalChunk);
  // cancel starts out false, so a cancel left from an earlier file does not stop a local copy.
  // This copy's outcome then overwrites cancelled_.
  bool cancel = false;
  bool error = false;
  std::uint32_t total = 0;
  // Progress and cancel are polled after each piece. A read of 0 ends the loop after one last
  // progress report.
  for (;;) {
    const std::size_t got = in->Read(buffer.data(), buffer.size());
    if (got > 0 && !out->Write(buffer.data(), got)) {
      error = true;
      break;
    }
    total += static_cast<std::uint32_t>(got);
    ReportFileProgress(source, static_cast<int>(total), static_cast<int>(*size));
    QueryCancel(cancel);
    UI().ProcessMessages();
    if (got == 0 || cancel) break;
  }
  in.reset();
  if (!out->Close()) error = true;
  cancelled_ = cancel;
  // A cancelled, failed or digest-refused copy leaves the target untouched.
  if (cancel || error || !TempFileAccepted(*temp)) {
    platform::DeleteFile(*temp);
    return false;
  }
  if (!DeleteOldTarget(target)) return false;
  return RenameIntoPlace(*temp, target);
}

void TUpdateEngine::ExpandLZFile(const std::string& path) {
  const auto expanded = platform::LzExpandedName(path);
  // When there is no expanded name, the downloaded file is deleted rather than kept.
  if (!expanded) {
    platform::DeleteFile(path);
    return;
  }
  if (*expanded == path) return;
  // The result of LzExpand is not checked, and the compressed file is deleted either way.
  platform::LzExpand(path, *expanded);
  platform::DeleteFile(path);
}

// Decoding and splitting into lines happen only once the whole file is in memory.
std::unique_ptr<TStringList> TUpdateEngine::DownloadToStrings(const std::string& url, std::string_view section) {
  auto stream = DownloadToStream(url, section);
  if (!stream) return nullptr;
  // The text's encoding comes from its byte-order mark, else the ANSI code page.
  return std::make_unique<TStringList>(SplitTextLines(DecodeTextFile(stream->Data)));
}

std::unique_ptr<TMemoryStream> TUpdateEngine::DownloadToStream(const std::string& url, std::string_view section) {
  const std::string folder = WinTempDir();
  // The control file's sha256 entry for this section is the expected digest; it is enforced only
  // when update keys are set (see FetchVerified).
  if (!FetchVerified(url, folder, OpenControlFile().Text(section, "sha256"))) return nullptr;
  const std::string path = folder + URLtoFile(url);
  auto stream = std::make_unique<TMemoryStream>();
  // A file that cannot be read gives an empty stream rather than null, and the temporary copy is
  // deleted in both cases.
  stream->Data = platform::ReadWholeFile(path).value_or("");
  platform::DeleteFile(path);
  return stream;
}

}  // namespace lf

namespace lf {

// ---- Signed updates ---------------------------------------------------------------------

namespace {

// The SHA-256 of a file, read in pieces; nothing when it cannot be read.
std::optional<Sha256Digest> FileSha256(const std::string& path) {
  const auto file = platform::OpenForReading(path);
  if (!file) return std::nullopt;
  Sha256 hash;
  std::string buffer(64 * 1024, '\0');
  while (const std::size_t got = file->Read(buffer.data(), buffer.size())) hash.Update(buffer.data(), got);
  return hash.Final();
}

}  // namespace

bool TUpdateEngine::ControlFileSigned(const std::string& url, const std::string& path) {
  const std::string folder = WinTempDir();
  // The detached signature sits at the same URL with ".sig" appended.
  const std::string signatureUrl = url + ".sig";
  const auto control = platform::ReadWholeFile(path);
  // The control file is read first; if it cannot be read, the signature is not downloaded.
  if (!control || !URLGetFile(HintConnect(), signatureUrl, folder, false)) return false;
  const std::string signaturePath = folder + URLtoFile(signatureUrl);
  const auto signature = platform::ReadWholeFile(signaturePath);
  // The signature's temporary copy is deleted right after it is read, before verification.
  platform::DeleteFile(signaturePath);
  // The signature is checked against UpdateKeys, and any one key that verifies is enough.
  if (!signature || !VerifyDetached(*control, *signature, UpdateKeys)) return false;
  ReportStatus(978, url, 3, 0);
  return true;
}

bool TUpdateEngine::FetchVerified(const std::string& url, const std::string& folder, const std::string& sha256) {
  // The expected digest is set only when update keys exist; without keys, every file is accepted.
  if (!UpdateKeys.empty()) expectedSha256_ = sha256;
  digestRefused_ = false;
  bool ok = false;
  // expectedSha256_ is cleared on every exit, exceptions included, so a digest never carries over
  // to a later, unrelated fetch.
  try {
    ok = URLGetFile(HintConnect(), url, folder, false);
  } catch (...) {
    expectedSha256_.reset();
    throw;
  }
  expectedSha256_.reset();
  // TempFileAccepted sets digestRefused_ during URLGetFile. When it is set, appClose_ is cleared
  // and verifyFailed_ is set for the whole update.
  if (digestRefused_) {
    // Not the file the signed control file names: nothing of this update is taken.
    ReportStatus(946, url, 2, 0);
    appClose_ = false;
    verifyFailed_ = true;
  }
  return ok;
}

bool TUpdateEngine::TempFileAccepted(const std::string& temp) {
  // With no expected digest set, every file passes.
  if (!expectedSha256_) return true;
  const auto digest = FileSha256(temp);
  // An empty expected digest refuses the file rather than skipping the check. The hex comparison
  // ignores case, so "AB12" matches "ab12".
  if (digest && !expectedSha256_->empty() && EqualsNoCase(DigestHex(*digest), *expectedSha256_)) return true;
  digestRefused_ = true;
  return false;
}

}  // namespace lf
