// TUpdateEngine: the update engine component. One instance holds every setting of the
// engine, the connection to the update server, what it learned from the control file
// and the list of files to update. Hosts drive it step by step or in one call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/control_file.h"
#include "engine/datetime.h"
#include "engine/file_list.h"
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

class TUpdateEngine {
 public:
  explicit TUpdateEngine(void* aOwner = nullptr);
  virtual ~TUpdateEngine();
  TUpdateEngine(const TUpdateEngine&) = delete;
  TUpdateEngine& operator=(const TUpdateEngine&) = delete;

  // ---- Settings ------------------------------------------------------------------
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

  // Virtual operations, in the order of their slots.
  virtual void ReportStatus(int Ident, const std::string& Arg, int StatusCode, int ErrCode);
  virtual void CustomProcess(const std::string& fn);
  virtual std::string GetOSVersion();
  virtual std::string GetIDE();
  virtual std::string GetIEVersion();
  virtual std::string GetInstalledIDEs();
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
  std::string controlFileName_;
  TDateTime newVersionDate_ = 0;
  TDateTime curVersionDate_ = 0;
  std::string curVersionInfo_;
  std::string newVersionInfo_;
  std::string updateDescription_;
  TFileList fileList_;
  bool cancelled_ = false;
  bool inProgress_ = false;

  // Connection state.
  void* session_ = nullptr;
  void* connection_ = nullptr;
  bool dialed_ = false;
  bool ftpDirectorySet_ = false;

  // What the control file's "application" section said.
  std::string appName_;
  std::string appParams_;
  std::string appComps_;
  bool appClose_ = false;
  bool silentRestart_ = false;
  bool componentIncluded_ = false;

  // Local update state.
  bool saveUpdateDate_ = false;
  std::string localDateCheckFile_;

  bool threaded_ = false;

 private:
  std::string logFileName_;
  UserInterface* ui_;
};

}  // namespace lf
