// Fetching the listed files and putting each in place, the instructions of the "action"
// section around an update, the patch tool, and the post-update report.
#include "common/text.h"
#include "engine/cabinet.h"
#include "engine/paths.h"
#include "engine/platform.h"
#include "engine/status.h"
#include "engine/update_engine.h"
#include "path_text.h"
#include "engine/update_routines.h"

namespace lf {

int PosNoCase(std::string_view needle, std::string_view haystack) {
  if (needle.empty()) return 0;
  const std::size_t at = AsciiUpper(haystack).find(AsciiUpper(needle));
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

namespace {

// A path as one argument of a command line: quoted when it holds a blank.
std::string CommandArgument(const std::string& path) {
  return path.find_first_of(" \t") == std::string::npos ? path : "\"" + path + "\"";
}

// Where ExtractPatchHelper writes the patch tool, and where it is started from.
std::string PatchHelperPath(const TUpdateEngine& engine) {
  return engine.UseWinTempDir ? engine.WinTempDir() + "patcher.exe"
                              : AddBackslash(platform::CurrentDirectory()) + "patcher.exe";
}

// Starts a program or document named in the control file without waiting for it; a
// failure to start it is not reported.
void StartProgram(const std::string& program) {
  if (platform::HasVistaApi()) {
    (void)platform::ShellOpen(program, "", "open", true);
  } else {
    (void)platform::StartCommandLine(program);
  }
}

}  // namespace

// ---- Fetching and placing ----------------------------------------------------------------

int TUpdateEngine::GetFileUpdates() {
  TUpdateEngineUpdate mode = UpdateUpdate;
  int result = 0;
  const int total = fileList_.Count();
  for (int p = 1; p <= total && p <= fileList_.Count(); ++p) {
    if (mode == wuuPromptAll) {
      const std::string name = URLtoFile(fileList_[p - 1].URL);
      if (!UI().AskYesNo(std::string(StatusText(909)) + name, true)) continue;
    } else if (mode == wuuPromptOnce) {
      if (!UI().AskYesNo(std::string(StatusText(910)), true)) break;
    }

    std::string url = fileList_[p - 1].URL;
    const std::string name = URLtoFile(url);
    fileList_.ActiveItem = p - 1;
    if (OnBeforeFileDownload) OnBeforeFileDownload(*this, p, std::string(fileList_[p - 1].Description), url);
    if (p > fileList_.Count()) break;  // the handler took the entry away
    // A copy: nothing a handler or a later step does to the list can pull it away.
    const TFileDescription e = fileList_[p - 1];

    if (!e.TargetDir.empty() && !DirExists(e.TargetDir)) ForceDirs(e.TargetDir);
    const std::string folder = UseWinTempDir ? WinTempDir() : e.TargetDir;

    if (progressWindow_) UI().ShowProgressWindow(true);
    const bool ok = FetchVerified(url, folder, e.Sha256);
    if (progressWindow_) UI().ShowProgressWindow(false);
    if (mode == wuuPromptOnce) mode = wuuSilent;

    if (!ok) {
      result = -1;
      // A refused digest has been reported already.
      if (!digestRefused_) ReportStatus(946, url, 2, 0);
      appClose_ = false;
      continue;
    }

    if (PosNoCase(name, appComps_) > 0) {
      // Left where it was fetched: the restart program puts it in place.
      componentIncluded_ = true;
      if (!UpdateKeys.empty()) componentDigests_.emplace_back(name, e.Sha256);
      ReportStatus(962, name, 0, 0);
      continue;
    }

    // The fetched file, followed from step to step so each step finds it where it is.
    std::string fetched = AddBackslash(folder) + name;
    const std::string ext = UpperExtension(name);

    if (ext != ".CAB" && ext != ".PAT" && UseWinTempDir && !e.TargetDir.empty()) {
      const std::string target = e.TargetDir + name;
      if (!platform::DeleteFile(target) && platform::IsReparsePointDirectory(target))
        platform::RemoveDirectory(target);
      if (!platform::MoveFile(fetched, target)) {
        // The old file is still in place: this file is not updated, whatever came before.
        result = -1;
        ReportStatus(946, target, 2, 0);
        appClose_ = false;
        continue;
      }
      fetched = target;
    }

    if (ext != ".CAB" && ExtractCAB && e.Compressed) {
      platform::MoveFile(fetched, name);
      ExpandLZFile(name);
      if (!KeepIntermediateFiles) platform::DeleteFile(name);
    }

    if (ext == ".CAB" && ExtractCAB && e.Compressed) {
      const std::string cabinet = AddBackslash(folder) + name;
      if (ExtractCabinet(cabinet, e.TargetDir) == -1) {
        ReportStatus(947, cabinet, 8, 0);
      } else if (!KeepIntermediateFiles) {
        platform::DeleteFile(cabinet);
      }
    }

    if (ext == ".PAT" && ApplyPatch && !e.LocalVersion.empty()) {
      const std::string helper = PatchHelperPath(*this);
      if (Utility && !platform::FileExists(helper)) ExtractPatchHelper();
      bool showWindow = true;
      bool showAnimation = false;
      std::string caption;
      std::string message;
      if (Utility) {
        showWindow = Utility->ShowWindow;
        showAnimation = Utility->ShowAnimation;
        caption = Utility->StatusCaption;
        message = Utility->StatusMessage;
      }
      // Passed without a command shell: ">>" and "UPDATE.LOG" reach the tool as its
      // last two arguments and it appends its own lines to the log.
      const std::string arguments = CommandArgument(fetched) + " " + CommandArgument(e.LocalVersion);
      const std::string command = Logging ? CommandArgument(helper) + " -v " + arguments + " >> UPDATE.LOG"
                                          : CommandArgument(helper) + " " + arguments;
      (void)ExecAndWait(command, showWindow, showAnimation, caption, message);
      if (!KeepIntermediateFiles) platform::DeleteFile(fetched);
    }
  }
  return result;
}

bool TUpdateEngine::ExecAndWait(const std::string& command, bool showWindow, bool showAnimation,
                                const std::string& caption, const std::string& message) {
  ReportStatus(18, "Exec: " + command, 18, 0);
  if (showAnimation) UI().ShowBusyWindow(caption, message);
  bool result = false;
  if (const auto exitCode = platform::RunAndWait(command, showWindow)) {
    result = *exitCode == 0;
    if (!result) platform::SetLastError(*exitCode + 8192);
  }
  if (showAnimation) {
    const std::uint32_t lastError = platform::LastError();
    UI().HideBusyWindow();
    platform::SetLastError(lastError);
  }
  return result;
}

void TUpdateEngine::ExtractPatchHelper() {
  // A program that does not carry the tool writes the file empty; starting it fails.
  (void)platform::WriteWholeFile(PatchHelperPath(*this), platform::ProgramResource("UTIL").value_or(""));
}

// ---- Actions ---------------------------------------------------------------------------------

int TUpdateEngine::HandleActions() {
  int r = 0;
  const ControlFile cf = OpenControlFile();

  if (const std::string text = ExpandLineBreaks(cf.Text("action", "msg")); !text.empty()) {
    ReportStatus(934, "", 3, 0);
    UI().ShowInformation(text);
  }
  if (const std::string address = ReadPath(cf, "action", "htmldlg"); !address.empty()) {
    ReportStatus(935, "", 7, 0);
    ShowHTMLDialog(address);
  }
  if (const std::string program = ReadPath(cf, "action", "runbefore"); !program.empty()) StartProgram(program);
  if (OnCustomProcess) OnCustomProcess(*this, cf.Text("custom", "processmsg"), cf.Text("custom", "processparam"));
  if (const std::string address = ReadPath(cf, "action", "showURL"); !address.empty()) {
    ReportStatus(942, "", 3, 0);
    if (platform::ShellOpen("iexplore.exe", "-new " + address, "open", false) <= 32)
      (void)platform::ShellOpen(address, "", "open", false);
  }
  if (const std::string text = ExpandLineBreaks(cf.Text("action", "query")); !text.empty()) {
    ReportStatus(936, "", 3, 0);
    if (!UI().AskYesNo(text, false)) {
      appClose_ = false;
      r = -1;
    }
  }
  if (cancelled_) r = -1;
  return r;
}

int TUpdateEngine::UpdateActions() {
  if (cancelled_) return -1;
  if (PostUpdateInfo.Enabled) {
    bool allow = true;
    if (OnBeforePost) OnBeforePost(*this, allow);
    if (allow) {
      DoPostUpdateInfo();
      allow = true;
      if (OnProcessPostResult) OnProcessPostResult(*this, allow);
      if (!allow) return -1;
    }
  }
  if (saveUpdateDate_) UpdateDatePut(newVersionDate_);

  const ControlFile cf = OpenControlFile();
  if (const std::string updateURL = cf.Text("action", "updateURL"); !updateURL.empty()) {
    ReportStatus(941, "", 3, 0);
    URLPut(updateURL);
  }
  if (Utility && ApplyPatch) ExtractPatchHelper();
  if (const std::string program = ReadPath(cf, "action", "runafter"); !program.empty()) StartProgram(program);
  ReportStatus(948, "", 3, 0);
  return 0;
}

void TUpdateEngine::ShowHTMLDialog(const std::string& s) { UI().ShowHtmlDialog(s); }

void TUpdateEngine::DoPostUpdateInfo() {
  if (PostUpdateInfo.Server.empty() || PostUpdateInfo.Action.empty()) return;
  // A session of its own with nothing but the agent: no proxy, no time-outs.
  platform::SessionOptions options;
  options.agent = Agent;
  const auto session = platform::OpenInternetSession(options);
  if (!session) return;
  std::string response;
  switch (session->Post(PostUpdateInfo.Server, PostUpdateInfo.Action, PostUpdateInfo.Data, response)) {
    case platform::InternetSession::PostFailure::Connect:
      ReportStatus(951, "", 16, 5);
      break;
    case platform::InternetSession::PostFailure::Request:
      ReportStatus(952, "", 17, 5);
      break;
    case platform::InternetSession::PostFailure::None:
      PostUpdateInfo.PostResult = response;
      break;
  }
}

}  // namespace lf
