// The file list: reading the file entries of the control file, keeping the entries whose
// local file is out of date, the per-file comparison, and the what's-new and licence
// texts with their dialogs.
#include <algorithm>

#include "common/text.h"
#include "engine/crc32.h"
#include "engine/platform.h"
#include "engine/update_engine.h"
#include "engine/update_routines.h"

namespace lf {

// ---- Small routines ------------------------------------------------------------------

bool IsRTFStream(TMemoryStream& stream) {
  const std::string_view head = std::string_view(stream.Data).substr(0, 5);
  stream.Position = 0;
  return head.size() == 5 && EqualsNoCase(head, "{\\RTF");
}

std::int64_t GetLocalFileSize(const std::string& path) {
  if (path.empty()) return -1;
  return platform::FileSize(path).value_or(-1);
}

// ---- The file list ---------------------------------------------------------------------

int TUpdateEngine::GetFileDetails() {
  fileList_.Clear();
  // A what's-new or licence text that failed its check: nothing of this update is taken.
  if (verifyFailed_) return 0;
  const ControlFile cf = OpenControlFile();
  const int count = std::min(cf.Integer("files", "count", 0), kMaxFileEntries);
  if (count > 0) ReportStatus(943, "", 3, 0);
  for (int n = 1; n <= count; ++n) ReadFileEntry(cf, n, fileList_.Add());
  return count;
}

int TUpdateEngine::ProcessFileDetails() {
  for (int i = 0; i < fileList_.Count();) {
    TFileDescription& e = fileList_[i];
    std::string nv = e.NewVersion;
    std::string lv = e.LocalVersion;
    ReportStatus(971,
                 e.URL + "[" + lv + ",nv=" + e.NewVersion + ",nd=" + e.NewDate + ",ns=" + std::to_string(e.NewSize) +
                     ",nc=" + std::to_string(e.NewCheckSum) + "]",
                 0, 0);

    bool keep = true;
    if (!lv.empty() && !e.NewDate.empty()) {
      // A date decides alone: the entry goes when its local file is as new as the date.
      const TDateTime nd = ParseUpdateDateTime(e.NewDate, e.NewTime);
      const auto written = platform::FileExists(lv) ? platform::FileWriteTime(lv) : std::nullopt;
      keep = !(written && UnixToLocalDateTime(*written) >= nd);
    } else if (!IsFileNewer(nv, lv, e.NewSize, e.NewCheckSum)) {
      ReportStatus(930, "", 0, 0);
      keep = false;
    } else if (OnFileVersionCheck && !e.NewCustomVer.empty()) {
      OnFileVersionCheck(*this, e.NewCustomVer, lv, keep);
    }

    if (keep) {
      ++i;
    } else {
      fileList_.Delete(i);
    }
  }

  if (OnGetFileList) {
    TStringList lines;
    for (int i = 0; i < fileList_.Count(); ++i) lines.push_back(fileList_[i].Description);
    const std::size_t given = lines.size();
    OnGetFileList(*this, lines);
    if (lines.size() != given) {
      // The handler added or removed lines instead of emptying them, so which line
      // stands for which entry is unknown: every entry stays, and the host hears of it.
      const std::string note = "File list handler changed the number of lines from " + std::to_string(given) +
                               " to " + std::to_string(lines.size()) + "; every entry is kept";
      if (Logging) AddToLog(note);
      if (OnStatus) OnStatus(*this, note, 0, 0);
    } else {
      for (std::size_t line = 0, i = 0; line < lines.size(); ++line) {
        if (!lines[line].empty() || fileList_[static_cast<int>(i)].Mandatory) {
          ++i;
        } else {
          fileList_.Delete(static_cast<int>(i));
        }
      }
    }
  }
  return fileList_.Count() == 0 ? -1 : 0;
}

bool TUpdateEngine::IsFileNewer(std::string& NewVersion, std::string& LocalFile, int NewSize, int NewCheckSum) {
  if (NewVersion.empty() && NewSize == 0 && NewCheckSum == -1) return true;
  if (LocalFile.empty()) return true;
  if (VersionCheck == vcAlways && !platform::FileExists(LocalFile)) return true;

  if (NewCheckSum != -1) {
    const std::int32_t local = UseCRC32 ? FileCRC32(LocalFile) : FileByteSum(LocalFile);
    ReportStatus(944,
                 "Checksum compare of " + LocalFile + ":" + std::to_string(local) + ":" + std::to_string(NewCheckSum),
                 3, 0);
    return local != NewCheckSum;
  }

  if (NewSize > 0) {
    const std::int64_t size = GetLocalFileSize(LocalFile);
    if (size == NewSize) return false;
    if (size > 0) return true;
    return VersionCheck == vcAlways;
  }

  const tfvi local = GetFileVersion(LocalFile);
  const tfvi fresh = StrToVersion(NewVersion);
  ReportStatus(944,
               "Version compare of " + LocalFile + ":" + VersionToStr(local) + " with " + NewVersion + ":" +
                   VersionToStr(fresh),
               3, 0);
  if (!HasVersion(fresh)) return false;
  if (!HasVersion(local) && VersionCheck == vcUpdateOnly) return false;
  LocalFile = VersionToStr(local);
  NewVersion = VersionToStr(fresh);
  return IsVersionNewer(fresh, local);
}

// ---- What's new and the licence ------------------------------------------------------------

namespace {

// The address of a text from section + LanguageID; empty when none is configured.
std::string TextAddress(const TUpdateEngine& engine, const std::string& section) {
  return engine.OpenControlFile().Text(section + engine.LanguageID, "file");
}

// The content a dialog shows: rich text goes to the rich-text box as its bytes are;
// plain text is decoded (byte-order mark, else the ANSI code page) for the text box.
std::string DialogContent(const TMemoryStream& stream, bool rtf) {
  return rtf ? stream.Data : DecodeTextFile(stream.Data);
}

// A plain text for a handler, loaded as a string list loads a text.
int AskTextHandler(TUpdateEngine& engine, const TUpdateEngineTextDownloaded& handler, const TMemoryStream& stream) {
  TStringList text = SplitTextLines(DecodeTextFile(stream.Data));
  int res = 1;
  handler(engine, text, res);
  return res == 1 ? 0 : -1;
}

}  // namespace

std::unique_ptr<TStringList> TUpdateEngine::GetWhatsNew() {
  std::string address = TextAddress(*this, "whatsnew");
  if (address.empty()) return nullptr;
  if (OnBeforeFileDownload) OnBeforeFileDownload(*this, 0, std::string(address), address);
  ReportStatus(937, "", 12, 0);
  return DownloadToStrings(address, "whatsnew" + LanguageID);
}

std::unique_ptr<TMemoryStream> TUpdateEngine::GetWhatsNewStream() {
  std::string address = TextAddress(*this, "whatsnew");
  if (address.empty()) return nullptr;
  if (OnBeforeFileDownload) OnBeforeFileDownload(*this, 0, std::string(address), address);
  ReportStatus(937, "", 12, 0);
  return DownloadToStream(address, "whatsnew" + LanguageID);
}

std::unique_ptr<TStringList> TUpdateEngine::GetEULA() {
  const std::string address = TextAddress(*this, "eula");
  if (address.empty()) return nullptr;
  ReportStatus(939, "", 13, 0);
  return DownloadToStrings(address, "eula" + LanguageID);
}

std::unique_ptr<TMemoryStream> TUpdateEngine::GetEULAStream() {
  const std::string address = TextAddress(*this, "eula");
  if (address.empty()) return nullptr;
  ReportStatus(939, "", 13, 0);
  return DownloadToStream(address, "eula" + LanguageID);
}

int TUpdateEngine::ShowWhatsNew(TMemoryStream& stream) {
  const bool rtf = IsRTFStream(stream);
  if (OnDownloadedWhatsNew && !rtf) return AskTextHandler(*this, OnDownloadedWhatsNew, stream);

  const ControlFile cf = OpenControlFile();
  TextDialogLabels labels;
  labels.caption = cf.Text("whatsnew", "caption");
  if (labels.caption.empty()) labels.caption = "What's new";
  labels.okButton = cf.Text("whatsnew", "okbtn", "Ok");
  labels.cancelButton = cf.Text("whatsnew", "cancelbtn", "Cancel");
  if (UI().ShowWhatsNewDialog(labels, DialogContent(stream, rtf), rtf)) return 0;
  ReportStatus(938, "", 14, 0);
  return -1;
}

int TUpdateEngine::ShowEULA(TMemoryStream& stream) {
  const bool rtf = IsRTFStream(stream);
  if (OnDownloadedEULA && !rtf) return AskTextHandler(*this, OnDownloadedEULA, stream);

  const ControlFile cf = OpenControlFile();
  TextDialogLabels labels;
  labels.caption = cf.Text("eula", "caption");
  labels.okButton = cf.Text("eula", "okbtn", "Ok");
  labels.accept = cf.Text("eula", "accept", "I accept");
  labels.notAccept = cf.Text("eula", "notaccept", "I do not accept");
  return UI().ShowEulaDialog(labels, DialogContent(stream, rtf), rtf) ? 0 : -1;
}

}  // namespace lf
