// The version check: fetching the control file, deciding whether an update exists, the
// local update state in the registry, and the two one-call queries.
#include <cmath>

#include "common/text.h"
#include "engine/paths.h"
#include "engine/platform.h"
#include "engine/update_engine.h"
#include "path_text.h"

namespace lf {
namespace {

platform::RegistryRoot RootOf(const TLastURLEntry& e) {
  // Any RegRoot other than lurLOCALMACHINE, including an unset one, selects the current user's
  // hive.
  return e.RegRoot == lurLOCALMACHINE ? platform::RegistryRoot::LocalMachine : platform::RegistryRoot::CurrentUser;
}

// The registry key is Key with a trailing backslash, followed by Section; for example,
// "Software\App" and "Update" give "Software\App\Update".
std::string StateKey(const TLastURLEntry& e) { return AddBackslash(e.Key) + e.Section; }


}  // namespace

// ---- Control file ------------------------------------------------------------------------

std::string TUpdateEngine::GetControlFileURL() {
  // A URL saved by an earlier run takes precedence over the URL property. Either one passes
  // through prefix resolution.
  std::string url = URLGet();
  if (url.empty()) url = URL;
  return ResolvePrefixes(url);
}

// This returns 0 when the file is read, 4 when there is no URL or the download fails, and 5 when
// the signature is refused. It must run before DoVersionCheck, which reads the file it leaves
// behind.
int TUpdateEngine::GetControlFile() {
  cancelled_ = false;
  const std::string url = GetControlFileURL();
  const std::string folder = WinTempDir();
  if (url.empty() || !URLGetFile(HintConnect(), url, folder, false)) {
    ReportStatus(925, "", 2, 0);
    return 4;
  }
  ReportStatus(926, "", 3, 0);
  controlFileName_ = folder + URLtoFile(url);
  // Verification state and component digests are reset before each new control file, so nothing
  // from a previous file carries over.
  verifyFailed_ = false;
  componentDigests_.clear();
  if (UpdateKeys.empty()) {
    // With no UpdateKeys, the file is accepted unsigned and only reported.
    ReportStatus(977, "", 3, 0);
  } else if (!ControlFileSigned(url, controlFileName_)) {
    // Refused like a wrong signature word, and nothing of the file is read.
    ReportStatus(927, "", 11, 4);
    // The refused download is deleted and its name is cleared.
    platform::DeleteFile(controlFileName_);
    controlFileName_.clear();
    return 5;
  }

  const ControlFile cf = OpenControlFile();
  int result = 0;
  // A wrong signature word gives 5, but the application settings below are still read.
  if (SignatureCheck && cf.Text("update", "signature") != Signature) {
    ReportStatus(927, "", 11, 4);
    result = 5;
  }
  appClose_ = cf.Flag("application", "appupdate", false);
  appName_ = ReadPath(cf, "application", "appname");
  appParams_ = cf.Text("application", "appparam");
  // Without an application name there is nothing to restart, so the application is never closed.
  if (appName_.empty()) appClose_ = false;
  if (OnSetAppParams) OnSetAppParams(*this, appParams_);
  // OnSetAppParams sees the parameters before this step. An empty result becomes a single space,
  // which RestartHelperParameters quotes as "\" \"", so the restart helper still gets an argument
  // in that position.
  if (appParams_.empty()) appParams_ = " ";
  appComps_ = ReadPath(cf, "application", "appcomps");
  silentRestart_ = cf.Flag("application", "silentrestart", false);
  return result;
}

// ---- Version check ---------------------------------------------------------------------------

int TUpdateEngine::DoVersionCheck() {
  // Results: 7 means no update, 6 a newer date, 8 unconditional, 10, 9 and 11 the checksum, size
  // and version-text comparisons, and 12 acceptance by OnCustomValidate.
  int r = 7;
  const ControlFile cf = OpenControlFile();
  updateDescription_ = cf.Text("update", "descr");

  const std::string date = cf.Text("update", "date");
  if (!date.empty()) {
    ReportStatus(928, "", 3, 0);
    newVersionDate_ = ParseUpdateDateTime(date, cf.Text("update", "time"));
    localDateCheckFile_ = ReadPath(cf, "update", "localversion");
    curVersionDate_ = UpdateDateGet();
    // A date already reached or passed locally counts as current.
    if (curVersionDate_ >= newVersionDate_) {
      ReportStatus(930, "", 4, 0);
      r = 7;
    } else {
      ReportStatus(929,
                   FormatDatePattern(newVersionDate_, platform::UserShortDateFormat(), platform::UserDateSeparator()),
                   5, 0);
      r = 6;
    }
  }

  // An unconditional update applies only when the date check found nothing newer.
  if (cf.Presence("update", "unconditional") && r == 7) r = 8;

  if (r == 7) {
    std::string nv = cf.Text("update", "newversion");
    const int size = cf.Integer("update", "newsize", 0);
    std::string local = ReadPath(cf, "update", "localversion");
    const int sum = cf.Integer("update", "newchecksum", -1);
    // A file comparison needs the local path plus at least one of newversion, a positive size or a
    // checksum. The checksum takes priority over the size, and the size over the version text. For
    // example, size 5000 with no checksum gives 9.
    if (!local.empty() && (!nv.empty() || size > 0 || sum != -1)) {
      if (sum != -1) {
        r = 10;
        ReportStatus(931, "", 3, 0);
      } else if (size <= 0) {
        r = 11;
        ReportStatus(933, "", 3, 0);
      } else {
        r = 9;
        ReportStatus(932, "", 3, 0);
      }
      // IsFileNewer makes the final decision. A false result returns to 7, but both version texts
      // are stored either way.
      if (IsFileNewer(nv, local, size, sum)) {
        ReportStatus(929, nv, 5, 0);
      } else {
        ReportStatus(930, "", 4, 0);
        r = 7;
      }
      newVersionInfo_ = nv;
      curVersionInfo_ = local;
    }
  }

  if (OnCustomValidate) {
    // The handler starts from whether an update was found. Its answer replaces every earlier
    // result, so 6 and 8 to 11 all become 12.
    bool allow = r != 7;
    OnCustomValidate(*this, cf.Text("custom", "validatemsg"), cf.Text("custom", "validateparam"), allow);
    r = allow ? 12 : 7;
  }
  return r;
}

// ---- Local update state ------------------------------------------------------------------------

std::string TUpdateEngine::URLGet() {
  // The URL is saved and read only when Key and Section are set and Save is on.
  if (LastURLEntry.Key.empty() || LastURLEntry.Section.empty() || !LastURLEntry.Save) return {};
  return platform::RegistryGetString(RootOf(LastURLEntry), StateKey(LastURLEntry), "LastURL").value_or("");
}

void TUpdateEngine::URLPut(const std::string& url) {
  if (LastURLEntry.Key.empty() || LastURLEntry.Section.empty() || !LastURLEntry.Save) return;
  platform::RegistrySetString(RootOf(LastURLEntry), StateKey(LastURLEntry), "LastURL", url);
}

TDateTime TUpdateEngine::UpdateDateGet() {
  TDateTime result = 0;
  // The fallback date is 1 January 1980, so a missing record always counts as older.
  TryEncodeDate(1980, 1, 1, result);
  // Unlike URLGet, the registry is read even when Save is off. Once Key and Section are set, the
  // file date is never consulted, and saveUpdateDate_ is marked.
  if (!LastURLEntry.Key.empty() && !LastURLEntry.Section.empty()) {
    const auto root = RootOf(LastURLEntry);
    const std::string key = StateKey(LastURLEntry);
    const std::string date = platform::RegistryGetString(root, key, "LastDate").value_or("");
    const std::string time = platform::RegistryGetString(root, key, "LastTime").value_or("");
    // Parsing stops at the first text that does not read; what was reached stays.
    if (!date.empty()) {
      if (const auto d = TryParseDate(date, platform::UserShortDateFormat(), platform::UserDateSeparator())) {
        result = *d;
        if (!time.empty()) {
          if (const auto t = TryParseTime(time, platform::UserTimeSeparator())) result += *t;
        }
      }
    }
    saveUpdateDate_ = true;
    return result;
  }
  // Without registry settings, the write time of the control file's localversion file stands for
  // the installed date.
  if (!localDateCheckFile_.empty() && platform::FileExists(localDateCheckFile_)) {
    if (const auto written = platform::FileWriteTime(localDateCheckFile_)) result = UnixToLocalDateTime(*written);
  }
  return result;
}

void TUpdateEngine::UpdateDatePut(TDateTime dt) {
  if (LastURLEntry.Key.empty() || LastURLEntry.Section.empty() || !LastURLEntry.Save) return;
  const auto root = RootOf(LastURLEntry);
  const std::string key = StateKey(LastURLEntry);
  platform::RegistrySetString(root, key, "LastDate",
                              FormatDatePattern(dt, platform::UserShortDateFormat(), platform::UserDateSeparator()));
  // A value with no time of day writes no LastTime, so any stored time stays as it is.
  if (dt != std::floor(dt)) platform::RegistrySetString(root, key, "LastTime", FormatTime(dt, platform::UserTimeSeparator()));
}

// ---- One-call queries -------------------------------------------------------------------------------

bool TUpdateEngine::NewVersionAvailable(bool InitPath) {
  if (InitPath) platform::SetCurrentDirectory(ProgramFolder());
  cancelled_ = false;
  if (StartConnection() != 0) return false;
  if (UpdateType == ftpUpdate && FTPConnect() == -1) Error();
  bool result = false;
  // The control file is fetched only over a live connection or for file updates. A failed FTP
  // connect is reported but does not stop the check.
  if ((HintConnect() || UpdateType == fileUpdate) && GetControlFile() == 0) {
    const int r = DoVersionCheck();
    result = r != 7;
    // For an unconditional update, file details are fetched and processed here. The result is
    // discarded.
    if (r == 8 && GetFileDetails() > 0) (void)ProcessFileDetails();
    if (result && OnDownloadedWhatsNew) {
      if (auto list = GetWhatsNew()) {
        int res = 1;
        OnDownloadedWhatsNew(*this, *list, res);
      }
    }
  }
  // Every path that started a connection ends it here.
  StopConnection();
  return result;
}

// This returns null when there is no connection, no update, an empty stream or RTF text. RTF text
// can still be shown in the dialog.
std::unique_ptr<TStringList> TUpdateEngine::NewWhatsNew(bool showdialog) {
  if (StartConnection() != 0) return nullptr;
  if (UpdateType == ftpUpdate && FTPConnect() == -1) Error();
  std::unique_ptr<TStringList> result;
  if ((HintConnect() || UpdateType == fileUpdate) && GetControlFile() == 0 && DoVersionCheck() != 7) {
    auto stream = GetWhatsNewStream();
    if (stream && !stream->Data.empty()) {
      if (!IsRTFStream(*stream)) {
        auto list = std::make_unique<TStringList>(SplitTextLines(DecodeTextFile(stream->Data)));
        // The handler is called only when no dialog will show the text.
        if (OnDownloadedWhatsNew && !showdialog) {
          int res = 1;
          OnDownloadedWhatsNew(*this, *list, res);
        }
        // The stream now holds the list's text.
        std::string text;
        for (const auto& line : *list) text += line + "\r\n";
        // The text is joined with CRLF and converted to ANSI, so the dialog shows any handler
        // edits. Position is reset so that the text is read from its start.
        stream->Data = Utf8ToAnsi(text);
        stream->Position = 0;
        result = std::move(list);
      }
      if (showdialog) ShowWhatsNew(*stream);
    }
  }
  StopConnection();
  return result;
}

}  // namespace lf
