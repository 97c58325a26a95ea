// TUpdateEngine: the update engine component. One instance holds every setting of the
// engine, the connection to the update server, what it learned from the control file
// and the list of files to update. Hosts drive it step by step or in one call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/control_file.h"
#include "engine/datetime.h"
#include "engine/file_list.h"
#include "engine/platform.h"
#include "engine/signature.h"
#include "engine/user_interface.h"
#include "engine/version.h"

namespace lf {

enum TUpdateEngineType { ftpUpdate, httpUpdate, fileUpdate };
enum TUpdateEngineConnect {
  wucNoConnect,
  wucConnectPrompt,
  wucConnectSilent,
  wucConnectPromptHangup,
  wucConnectSilentHangup,
  wucNone
};
enum TUpdateEngineUpdate { wuuPromptOnce, wuuPromptAll, wuuSilent };
enum TUpdateEngineVersionCheck { vcUpdateOnly, vcAlways };
enum TUpdateEngineAuthentication { waAlways, waAuto, waNever };
enum TUpdateEngineCertCheck { ccEnable, ccDisable };
enum TLastURLReg { lurLOCALUSER, lurLOCALMACHINE };

using TStringList = std::vector<std::string>;

// Bytes in memory with a read position, as the text operations hand them out.
struct TMemoryStream {
  std::string Data;
  std::size_t Position = 0;
};

// Registry location of the local update state.
struct TLastURLEntry {
  bool Save = false;
  std::string Key;
  std::string Section;
  TLastURLReg RegRoot = lurLOCALUSER;
};

// The post-update report.
struct TPostUpdateInfo {
  std::string Server;
  std::string Action;
  std::string Data;  // 8-bit text, sent as it is
  bool Enabled = false;
  std::string PostResult;
};

// Window settings for the patch tool (a separate component placed beside the engine).
struct TUpdateEngineUtility {
  bool ShowWindow = false;
  bool ShowAnimation = false;
  std::string StatusMessage;
  std::string StatusCaption;
};

// Whether a stream starts with the rich-text mark "{\\rtf" (any case); the stream is put
// back at its start.
bool IsRTFStream(TMemoryStream& stream);

class TUpdateEngine;

// Event types. Every handler receives the engine first; a var argument is a reference
// that the engine has set to its own decision before the call.
using TUpdateEngineFileProgress =
    std::function<void(TUpdateEngine& Sender, const std::string& FileName, int Pos, int Size)>;
using TUpdateEngineFileDownloaded = std::function<void(TUpdateEngine& Sender, const std::string& FileName)>;
using TUpdateEngineFileVersionCheck = std::function<void(TUpdateEngine& Sender, const std::string& NewVersion,
                                                         const std::string& LocalVersion, bool& IsNew)>;
using TUpdateEngineProcessPostResult = std::function<void(TUpdateEngine& Sender, bool& AllowPostResult)>;
using TUpdateEngineBeforePost = std::function<void(TUpdateEngine& Sender, bool& AllowPost)>;
using TUpdateEngineProgress = std::function<void(TUpdateEngine& Sender, const std::string& Action)>;
using TUpdateEngineProgressCancel = std::function<void(TUpdateEngine& Sender, bool& Cancel)>;
using TUpdateEngineStatus =
    std::function<void(TUpdateEngine& Sender, const std::string& StatusStr, int StatusCode, int ErrCode)>;
using TUpdateEngineThreadDone = std::function<void(TUpdateEngine& Sender)>;
using TUpdateEngineRestart = std::function<void(TUpdateEngine& Sender, bool& Allow)>;
using TUpdateEngineEvent = std::function<void(TUpdateEngine& Sender)>;
using TUpdateEngineBeforeDownload = std::function<void(TUpdateEngine& Sender, int FileIdx,
                                                       const std::string& FileDescription, std::string& URL)>;
using TUpdateEngineCustomValidate = std::function<void(TUpdateEngine& Sender, const std::string& Msg,
                                                       const std::string& Param, bool& Allow)>;
using TUpdateEngineCustomProcess =
    std::function<void(TUpdateEngine& Sender, const std::string& Msg, const std::string& Param)>;
using TUpdateEngineFileList = std::function<void(TUpdateEngine& Sender, TStringList& List)>;
using TUpdateEngineConvertPrefix = std::function<void(TUpdateEngine& Sender, std::string& Path)>;
using TUpdateEngineSetParams = std::function<void(TUpdateEngine& Sender, std::string& AppParams)>;
using TUpdateEngineTextDownloaded = std::function<void(TUpdateEngine& Sender, TStringList& Text, int& Res)>;
using TUpdateEngineFileNameFromURL =
    std::function<void(TUpdateEngine& Sender, const std::string& URL, std::string& FName)>;
using TNotifyEvent = std::function<void(TUpdateEngine& Sender)>;

// The worker of a threaded update: runs the whole update of one engine.
class TInetThread {
 public:
  TInetThread(TUpdateEngine& AUpdateEngine, bool InitPath);
  void Execute();

  TUpdateEngine& UpdateEngine;
  bool FInitPath;
  std::string error;  // what ended the run early, if anything did
};

class TUpdateEngine {
 public:
  explicit TUpdateEngine(void* aOwner = nullptr);
  virtual ~TUpdateEngine();
  TUpdateEngine(const TUpdateEngine&) = delete;
  TUpdateEngine& operator=(const TUpdateEngine&) = delete;

  // ---- Settings ------------------------------------------------------------------
  // The public keys an update's control file must be signed with (detached, at its
  // address + ".sig"); with keys, every fetched file is checked against the SHA-256 the
  // control file gives for it. Empty: updates are taken unverified.
  std::vector<std::string> UpdateKeys = BuiltInUpdateKeys();
  std::string Agent = "UpdateEngine";
  bool ApplyPatch = false;
  TUpdateEngineAuthentication Authenticate = waNever;
  TUpdateEngineCertCheck CertCheck = ccEnable;
  std::string DateFormat = "dd/mm/yyyy";
  char DateSeparator = '/';
  bool ExtractCAB = false;
  bool ExistingConnection = false;
  bool ForceUpdate = false;
  std::string FTPDirectory;
  bool FTPPassive = false;
  std::string Host;
  bool HTTPKeepAliveAuthentication = false;
  bool KeepIntermediateFiles = false;
  std::string LanguageID;
  bool Logging = false;
  TLastURLEntry LastURLEntry;
  std::string Password;
  int Port = 21;
  TPostUpdateInfo PostUpdateInfo;
  std::string Proxy;
  std::string ProxyUserID;
  std::string ProxyPassword;
  bool ShowDownloadProgress = false;
  std::string Signature = DefaultSignature();
  bool SignatureCheck = false;
  std::string TempDirectory = ".";
  std::string TimeFormat = "hh:nn";
  int TimeOut = 0;
  int ReceiveTimeOut = 0;
  char TimeSeparator = ':';
  TUpdateEngineType UpdateType = httpUpdate;
  TUpdateEngineConnect UpdateConnect = wucNoConnect;
  TUpdateEngineUpdate UpdateUpdate = wuuPromptOnce;
  std::string URL;
  std::string UserID;
  bool UseCRC32 = false;
  bool UseWinTempDir = true;
  // Referenced, not owned; cleared when that component goes away.
  TUpdateEngineUtility* Utility = nullptr;
  TUpdateEngineVersionCheck VersionCheck = vcUpdateOnly;

  // The log file name; setting it also sets the name for every engine in the process.
  const std::string& LogFileName() const { return logFileName_; }
  void SetLogFileName(const std::string& value);

  // The engine's own version, "2.1.4.0"; assigning it changes nothing.
  std::string Version() const;
  void SetVersion(const std::string&) {}

  // The signature word control files carry by default (a build setting).
  static std::string DefaultSignature();
  // The engine's version, one byte per part.
  static constexpr std::uint32_t kEngineVersion = 0x02010400;

  // ---- State (read only) -----------------------------------------------------------
  const std::string& ControlFileName() const { return controlFileName_; }
  TDateTime NewVersionDate() const { return newVersionDate_; }
  TDateTime CurVersionDate() const { return curVersionDate_; }
  const std::string& CurVersionInfo() const { return curVersionInfo_; }
  const std::string& NewVersionInfo() const { return newVersionInfo_; }
  const std::string& UpdateDescription() const { return updateDescription_; }
  TFileList& FileList() { return fileList_; }
  const TFileList& FileList() const { return fileList_; }
  bool Cancelled() const { return cancelled_; }
  bool InProgress() const { return inProgress_; }
  bool AppNeedsRestart() const { return appClose_ && !cancelled_ && componentIncluded_; }
  bool AppSilentRestart() const { return silentRestart_; }

  // ---- Events ----------------------------------------------------------------------
  TUpdateEngineFileProgress OnFileProgress;
  TUpdateEngineFileDownloaded OnFileDownloaded;
  TUpdateEngineFileVersionCheck OnFileVersionCheck;
  TUpdateEngineProcessPostResult OnProcessPostResult;
  TUpdateEngineBeforePost OnBeforePost;
  TUpdateEngineProgress OnProgress;  // declared for hosts; nothing fires it
  TUpdateEngineProgressCancel OnProgressCancel;
  TUpdateEngineStatus OnStatus;
  TUpdateEngineThreadDone OnThreadUpdateDone;
  TUpdateEngineRestart OnAppRestart;
  TUpdateEngineEvent OnAppDoClose;
  TUpdateEngineBeforeDownload OnBeforeFileDownload;
  TUpdateEngineCustomValidate OnCustomValidate;
  TUpdateEngineCustomProcess OnCustomProcess;
  TUpdateEngineFileList OnGetFileList;
  TUpdateEngineConvertPrefix OnConvertPrefix;
  TUpdateEngineSetParams OnSetAppParams;
  TUpdateEngineTextDownloaded OnDownloadedWhatsNew;
  TUpdateEngineTextDownloaded OnDownloadedEULA;
  TUpdateEngineFileNameFromURL OnFileNameFromURL;
  TNotifyEvent OnSuccess;

  // What the engine shows a person goes through this; the platform's default at first.
  UserInterface& UI() const { return *ui_; }
  void SetUserInterface(UserInterface* ui) { ui_ = ui ? ui : &DefaultUserInterface(); }

  // ---- Operations ----------------------------------------------------------------
  void Cancel() { cancelled_ = true; }
  // Appends s as one line to the log file, whatever Logging says.
  void AddToLog(const std::string& s);
  // Reports the calling thread's last error of the Internet library (976), and shows
  // it when nobody listens.
  void Error();

  // Path prefixes, folders and versions.
  std::string ResolvePrefixes(const std::string& text);
  std::string WinTempDir() const;
  tfvi GetFileVersion(const std::string& FileName) const;

  // Transfers.
  std::string URLtoFile(const std::string& url);
  static std::string URLToDomain(const std::string& url);
  static std::string MakeProxyUrl(const std::string& url, const std::string& proxyuser, const std::string& proxypwd);
  // Fetches url into tgt (a folder ending in "\", or for fileUpdate also a file path);
  // true when the file is complete under its target name.
  bool URLGetFile(platform::InternetHandle* hfile, const std::string& url, const std::string& tgt, bool uncompress);
  bool Connected();
  int ConnectionType();
  void HangUp();
  // The open connection every fetch is given (the session for HTTP, the FTP connection).
  platform::InternetHandle* HintConnect() const { return connection_; }

  // Version check and local update state.
  bool NewVersionAvailable(bool InitPath);
  std::unique_ptr<TStringList> NewWhatsNew(bool showdialog);
  TDateTime UpdateDateGet();
  void UpdateDatePut(TDateTime dt);
  std::string URLGet();
  void URLPut(const std::string& url);

  // Actions and the end of an update.
  int UpdateActions();
  void ShowHTMLDialog(const std::string& s);
  void DoPostUpdateInfo();

  // The whole update, on this thread or on a worker thread, and the restart.
  void DoUpdate(bool InitPath = true);
  void DoThreadUpdate(bool InitPath = true);
  // Waits until a threaded update has ended (the destructor waits too).
  void WaitForThreadUpdate();
  void DoSuccess();
  void DoRestart();

  // Virtual operations, in the order of their slots.
  virtual int ShowWhatsNew(TMemoryStream& stream);
  virtual int ShowEULA(TMemoryStream& stream);
  virtual void ReportStatus(int Ident, const std::string& Arg, int StatusCode, int ErrCode);
  virtual void ExtractRestartHelper();
  virtual void ExtractPatchHelper();
  virtual bool IsFileNewer(std::string& NewVersion, std::string& LocalFile, int NewSize, int NewCheckSum);
  virtual void ReportFileProgress(const std::string& FileName, int Pos, int Size);
  virtual void QueryCancel(bool& Cancel);
  virtual void CustomProcess(const std::string& fn);
  virtual int StartConnection();
  virtual int StopConnection();
  virtual int FTPConnect();
  virtual std::string GetControlFileURL();
  virtual int GetControlFile();
  virtual int DoVersionCheck();
  virtual int HandleActions();
  virtual std::unique_ptr<TStringList> GetWhatsNew();
  virtual std::unique_ptr<TMemoryStream> GetWhatsNewStream();
  virtual std::unique_ptr<TStringList> GetEULA();
  virtual std::unique_ptr<TMemoryStream> GetEULAStream();
  virtual std::string GetOSVersion();
  virtual std::string GetIDE();
  virtual std::string GetIEVersion();
  virtual std::string GetInstalledIDEs();
  virtual int GetFileDetails();
  virtual int ProcessFileDetails();
  virtual int GetFileUpdates();
  virtual void ConvertPrefix(const std::string& prefix, std::string& s);

  // ---- Reading the control file ----------------------------------------------------
  // The local copy, opened again for this step.
  ControlFile OpenControlFile() const { return ControlFile::Open(controlFileName_); }
  // A path value: as read, then every prefix expanded.
  std::string ReadPath(const ControlFile& cf, std::string_view section, std::string_view key);
  // A date with its time, parsed with this engine's formats.
  TDateTime ParseUpdateDateTime(std::string_view date, std::string_view time) const;
  // Fills one file entry from section "file" + n.
  void ReadFileEntry(const ControlFile& cf, int n, TFileDescription& entry);

 protected:
  // The fileUpdate transport: copies source to target through a temporary file.
  bool CopyLocalFile(const std::string& source, const std::string& target);
  // Fetches url into the temp folder and loads it; nothing on failure.
  std::unique_ptr<TStringList> DownloadToStrings(const std::string& url, std::string_view section);
  // `section`: the control file's section that gives the text's SHA-256.
  std::unique_ptr<TMemoryStream> DownloadToStream(const std::string& url, std::string_view section);
  // In a signed update: whether the control file at `path`, fetched from `url`, carries a
  // good signature by one of UpdateKeys.
  bool ControlFileSigned(const std::string& url, const std::string& path);
  // Fetches url like URLGetFile; in a signed update the file must have `sha256` (hex),
  // checked before it replaces anything, and a file that differs is deleted unused.
  bool FetchVerified(const std::string& url, const std::string& folder, const std::string& sha256);
  // In a signed update, whether a finished temporary file may be put in place.
  bool TempFileAccepted(const std::string& temp);
  // Expands an LZ (SZDD) compressed file in place under the name its header records.
  void ExpandLZFile(const std::string& path);
  // Runs a command line and waits for it; true when it ended with exit code 0.
  bool ExecAndWait(const std::string& command, bool showWindow, bool showAnimation, const std::string& caption,
                   const std::string& message);
  // Starts the restart helper with its parameters (the last step of a restart before the
  // application closes). Hosts that must not start it replace this.
  virtual void SpawnRestartHelper(const std::string& program, const std::string& parameters);
  // The parameters DoRestart gives the restart helper; quotes the stored parameters.
  std::string RestartHelperParameters();
  // Deletes a file, clearing its read-only and hidden attributes when needed; on
  // failure reports 972 and writes the "Unable to delete file" line.
  bool DeleteOldTarget(const std::string& target);
  // Renames the finished temporary file over target; on failure reports 973 and writes
  // the "Unable to rename file" line.
  bool RenameIntoPlace(const std::string& temp, const std::string& target);

  std::string controlFileName_;
  TDateTime newVersionDate_ = 0;
  TDateTime curVersionDate_ = 0;
  std::string curVersionInfo_;
  std::string newVersionInfo_;
  std::string updateDescription_;
  TFileList fileList_;
  bool cancelled_ = false;
  bool inProgress_ = false;

  // Connection state: the session, the FTP connection, and the handle fetches use.
  std::unique_ptr<platform::InternetSession> session_;
  std::unique_ptr<platform::FtpConnection> ftp_;
  platform::InternetHandle* connection_ = nullptr;
  bool dialed_ = false;
  bool ftpDirectorySet_ = false;

  // What the control file's "application" section said.
  std::string appName_;
  std::string appParams_;
  std::string appComps_;
  bool appClose_ = false;
  bool silentRestart_ = false;
  bool componentIncluded_ = false;
  // Signed updates: a fetched text or file failed its check; the components' digests for
  // the restart helper.
  bool verifyFailed_ = false;
  std::optional<std::string> expectedSha256_;  // set by FetchVerified around its fetch
  bool digestRefused_ = false;
  std::vector<std::pair<std::string, std::string>> componentDigests_;

  // Local update state.
  bool saveUpdateDate_ = false;
  std::string localDateCheckFile_;

  bool threaded_ = false;
  std::thread worker_;
  // The progress window of a whole update exists (it lives in the user interface).
  bool progressWindow_ = false;

 private:
  // Runs on the main thread once a threaded update has ended.
  void ThreadDone();

  std::string logFileName_;
  UserInterface* ui_;
};

}  // namespace lf
