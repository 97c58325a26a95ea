// The whole update in one call, on this thread or on a worker thread, and the hand-over
// to the restart helper that replaces the application's own files.
#include "common/ini.h"
#include "common/text.h"
#include "engine/paths.h"
#include "engine/platform.h"
#include "engine/status.h"
#include "engine/update_engine.h"
#include "path_text.h"

namespace lf {
namespace {

std::string QuotedWhenBlank(const std::string& s) {
  return s.find(' ') == std::string::npos ? s : "\"" + s + "\"";
}

}  // namespace

void TUpdateEngine::DoUpdate(bool InitPath) {
  cancelled_ = false;
  if (InitPath) platform::SetCurrentDirectory(ProgramFolder());
  ReportStatus(968, threaded_ ? "Threaded update" : "Non threaded update", 0, 0);
  ReportStatus(966, GetOSVersion(), 0, 0);
  ReportStatus(967, GetIEVersion(), 0, 0);
  ReportStatus(969, GetIDE(), 0, 0);
  ReportStatus(970, GetInstalledIDEs(), 0, 0);
  componentIncluded_ = false;
  ftpDirectorySet_ = false;
  controlFileName_.clear();
  ReportStatus(963, Version(), 0, 0);

  if (StartConnection() != 0) return;
  if (UpdateType == ftpUpdate && FTPConnect() == -1) Error();

  if ((HintConnect() || UpdateType == fileUpdate) && GetControlFile() == 0) {
    if (!ForceUpdate && DoVersionCheck() == 7) {
      appClose_ = false;
      StopConnection();
      return;
    }
    if (HandleActions() != 0) {
      StopConnection();
      return;
    }
    int r = 0;
    if (auto stream = GetWhatsNewStream()) r = ShowWhatsNew(*stream);
    // The licence text is fetched even after the what's-new text was refused.
    if (auto stream = GetEULAStream()) {
      if (r == 0) r = ShowEULA(*stream);
    }
    if (r != 0 || GetFileDetails() <= 0) {
      appClose_ = false;
      StopConnection();
      return;
    }
    r = ProcessFileDetails();
    if (r == 0) {
      if (ShowDownloadProgress) {
        UI().CreateProgressWindow();
        progressWindow_ = true;
      }
      (void)GetFileUpdates();
      if (ShowDownloadProgress) {
        UI().ShowProgressWindow(false);
        UI().DestroyProgressWindow();
        progressWindow_ = false;
      }
      (void)UpdateActions();
    }
    StopConnection();
    if (r == 0 && !cancelled_) DoSuccess();
    if (AppNeedsRestart() && !threaded_) DoRestart();
    return;
  }
  StopConnection();
}

// ---- Threaded update ---------------------------------------------------------------------------

TInetThread::TInetThread(TUpdateEngine& AUpdateEngine, bool InitPath)
    : UpdateEngine(AUpdateEngine), FInitPath(InitPath) {}

void TInetThread::Execute() {
  // Nothing may leave a thread: an error ends the run, and the end is still handed on.
  try {
    UpdateEngine.DoUpdate(FInitPath);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
}

void TUpdateEngine::DoThreadUpdate(bool InitPath) {
  if (worker_.joinable()) worker_.join();
  threaded_ = true;
  worker_ = std::thread([this, InitPath] {
    TInetThread thread(*this, InitPath);
    thread.Execute();
    UI().RunOnMainThread([this] { ThreadDone(); });
  });
}

void TUpdateEngine::ThreadDone() {
  if (OnThreadUpdateDone) OnThreadUpdateDone(*this);
  threaded_ = false;
  ReportStatus(960, "", 0, 0);
  if (AppNeedsRestart()) {
    ReportStatus(961, "", 0, 0);
    DoRestart();
  }
}

void TUpdateEngine::WaitForThreadUpdate() {
  if (worker_.joinable()) worker_.join();
}

void TUpdateEngine::DoSuccess() {
  if (OnSuccess) OnSuccess(*this);
}

// ---- Restart ------------------------------------------------------------------------------------------

std::string TUpdateEngine::RestartHelperParameters() {
  const std::string app = QuotedWhenBlank(AddBackslash(platform::CurrentDirectory()) + appName_);
  // The stored parameters take the quoted form, so a second restart quotes them again.
  appParams_ = QuotedWhenBlank(appParams_);
  const std::string temp = UseWinTempDir ? WinTempDir() : TempDirectory;
  return std::to_string(platform::CurrentProcessId()) + (Logging ? " L " : " X ") + app + " " + appParams_ + " \"" +
         temp + "\" " + appComps_;
}

void TUpdateEngine::DoRestart() {
  ReportStatus(959, platform::CurrentDirectory(), 0, 0);
  bool cancel = false;
  QueryCancel(cancel);
  if (cancel) return;

  bool allow = true;
  if (OnAppRestart) {
    OnAppRestart(*this, allow);
  } else if (!silentRestart_) {
    allow = UI().AskYesNo(std::string(StatusText(911)), true);
  }
  if (!allow) return;

  ExtractRestartHelper();
  IniDocument ini;
  ini.WriteString("CONFIG", "LOGFILENAME", ProcessLogFileName());
  // In a signed update the helper checks each component against its digest before it
  // replaces anything.
  for (const auto& [name, sha256] : componentDigests_) ini.WriteString("SHA256", name, sha256);
  const std::string iniPath = LogFilePath("RESTART.INI");
  if (!platform::WriteWholeFile(iniPath, ini.Serialize())) throw EInOutError("Cannot write " + iniPath);

  const std::string parameters = RestartHelperParameters();
  ReportStatus(958, parameters, 0, 0);
  SpawnRestartHelper(WinTempDir() + "restarter.exe", parameters);

  if (OnAppDoClose) {
    OnAppDoClose(*this);
  } else {
    UI().TerminateApplication();
  }
}

void TUpdateEngine::SpawnRestartHelper(const std::string& program, const std::string& parameters) {
  // The outcome is not checked: the application closes either way.
  (void)platform::ShellOpen(program, parameters, "open", true);
}

void TUpdateEngine::ExtractRestartHelper() {
  const auto bytes = platform::ProgramResource("UPD");
  if (!bytes) return;  // this program carries no restart helper
  const std::string compressed = WinTempDir() + "restarter.ex_";
  if (!platform::WriteWholeFile(compressed, *bytes)) throw EInOutError("Cannot write " + compressed);
  ExpandLZFile(compressed);
}

}  // namespace lf
