// TUpdateEngine: construction, settings, the status channel and the log, path prefixes
// and the system probes.
#include "engine/update_engine.h"

#include "engine/paths.h"
#include "engine/platform.h"
#include "engine/status.h"
#include "path_text.h"

namespace lf {

// The pointer argument is ignored. The engine starts with the default user interface, and the log
// name is set through SetLogFileName so that SetProcessLogFileName receives it as well.
TUpdateEngine::TUpdateEngine(void*) : ui_(&DefaultUserInterface()) { SetLogFileName("UPDATE.LOG"); }

// This joins any worker started by DoThreadUpdate. That worker's lambda holds this engine, so it
// must finish before the members it uses are destroyed.
TUpdateEngine::~TUpdateEngine() { WaitForThreadUpdate(); }

std::string TUpdateEngine::DefaultSignature() { return LF_UPDATE_SIGNATURE; }

void TUpdateEngine::SetLogFileName(const std::string& value) {
  logFileName_ = value;
  SetProcessLogFileName(value);
}

std::string TUpdateEngine::Version() const {
  return std::to_string(kEngineVersion >> 24) + "." + std::to_string((kEngineVersion >> 16) & 0xFF) + "." +
         std::to_string((kEngineVersion >> 8) & 0xFF) + "." + std::to_string(kEngineVersion & 0xFF);
}

// ---- Status channel ------------------------------------------------------------------

void TUpdateEngine::ReportStatus(int Ident, const std::string& Arg, int StatusCode, int ErrCode) {
  // The text is looked up once by its identifier. It is formatted with Arg separately for the log
  // line and for the handler, so both get the same wording, and the log line also carries
  // StatusCode and ErrCode.
  const std::string_view text = StatusText(Ident);
  if (Logging) AppendLogLine(StatusLogLine(Ident, FormatStatus(text, Arg), StatusCode, ErrCode));
  if (OnStatus) OnStatus(*this, FormatStatus(text, Arg), StatusCode, ErrCode);
}

void TUpdateEngine::AddToLog(const std::string& s) { AppendLogLine(s); }

// A last error of 0 reports nothing. An extended internet error takes the server's last response
// as its message and is dropped when that response is empty. A message box is shown only when no
// OnStatus handler receives the report and the update mode is not wuuSilent.
void TUpdateEngine::Error() {
  const std::uint32_t code = platform::LastError();
  if (code == 0) return;
  std::string message;
  if (code == platform::kInternetExtendedError) {
    message = platform::InternetLastResponse();
    if (message.empty()) return;
  } else {
    message = platform::InternetErrorText(code);
  }
  ReportStatus(976, message, 1, static_cast<int>(code));
  if (!OnStatus && UpdateUpdate != wuuSilent) UI().ShowError(message);
}

void TUpdateEngine::CustomProcess(const std::string& fn) {
  if (OnFileDownloaded) OnFileDownloaded(*this, fn);
}

// ---- Prefixes, folders, versions ---------------------------------------------------------

std::string TUpdateEngine::ResolvePrefixes(const std::string& text) {
  // OnConvertPrefix may rewrite the whole path before WalkPrefixes replaces each prefix name it
  // finds with what ConvertPrefix returns. A name that ConvertPrefix does not know becomes an
  // empty string.
  std::string path = text;
  if (OnConvertPrefix) OnConvertPrefix(*this, path);
  return WalkPrefixes(path, [this](const std::string& name) {
    std::string value;
    ConvertPrefix(name, value);
    return value;
  });
}

// Names are compared exactly, so the case must match. An unknown name clears s and skips
// normalisation. A missing ProgramFiles variable still goes through NormalisePrefixValue as an
// empty value, while an empty local application data folder throws.
void TUpdateEngine::ConvertPrefix(const std::string& prefix, std::string& s) {
  std::string value;
  if (prefix == "WIN") {
    value = platform::WindowsDirectory();
  } else if (prefix == "SYS") {
    value = platform::SystemDirectory();
  } else if (prefix == "APP") {
    value = ProgramFolder();
  } else if (prefix == "TMP") {
    value = WinTempDir();
  } else if (prefix == "DOC") {
    value = platform::DocumentsDirectory();
  } else if (prefix == "PF") {
    value = platform::Environment("ProgramFiles").value_or("");
  } else if (prefix == "LAD") {
    value = platform::LocalAppDataDirectory();
    if (value.empty()) throw EUpdateEngineError("Could not find Local Application Data folder location.");
  } else {
    s.clear();
    return;
  }
  s = NormalisePrefixValue(value);
}

std::string TUpdateEngine::WinTempDir() const {
  // When UseWinTempDir is off, the configured TempDirectory is used, with only a trailing
  // backslash added.
  if (!UseWinTempDir) return AddBackslash(TempDirectory);
  std::string temp = platform::TempPath();
  // The system temp path is cut to 260 characters before the backslash is added, so the result is
  // at most 261 characters.
  if (temp.size() > 260) temp.resize(260);
  return AddBackslash(temp);
}

tfvi TUpdateEngine::GetFileVersion(const std::string& FileName) const {
  const auto fixed = platform::ReadFileVersion(FileName);
  // A file without fixed version information yields a default tfvi, which elsewhere stands for no
  // version.
  if (!fixed) return tfvi{};
  return MakeVersion(fixed->fileVersionMS, fixed->fileVersionLS);
}

// ---- Probes ----------------------------------------------------------------------------

std::string TUpdateEngine::GetOSVersion() {
  const platform::OsVersion v = platform::GetOsVersion();
  std::string text = std::to_string(v.major) + "." + std::to_string(v.minor);
  // The suffix is added only where the Vista API exists. Version 6.1 reads "6.1(Win 7)", and every
  // other version on such a system gets "(Vista)".
  if (platform::HasVistaApi()) text += (v.major == 6 && v.minor == 1) ? "(Win 7)" : "(Vista)";
  return text;
}

std::string TUpdateEngine::GetIDE() { return platform::CompilerName(); }

std::string TUpdateEngine::GetIEVersion() {
  const auto value = platform::RegistryReadStringAllAccess(
      platform::RegistryRoot::LocalMachine, "\\Software\\Microsoft\\Internet Explorer\\Version Vector", "IE");
  // The IE value under the Version Vector key is read. When the value is absent, the text "(not
  // found)" is returned instead of an empty string.
  return value ? *value : "(not found)";
}

std::string TUpdateEngine::GetInstalledIDEs() {
  // One settings key per development environment version, in the order of their codes.
  static const struct {
    const char* code;
    const char* key;
  } kIdes[] = {
      {"D5", "\\Software\\Borland\\Delphi\\5.0"},       {"D6", "\\Software\\Borland\\Delphi\\6.0"},
      {"D7", "\\Software\\Borland\\Delphi\\7.0"},       {"D2005", "\\Software\\Borland\\BDS\\3.0"},
      {"D2006", "\\Software\\Borland\\BDS\\4.0"},       {"D2007", "\\Software\\Borland\\BDS\\5.0"},
      {"D2009", "\\Software\\CodeGear\\BDS\\6.0"},      {"D2010", "\\Software\\CodeGear\\BDS\\7.0"},
      {"D2011", "\\Software\\Embarcadero\\BDS\\8.0"},   {"C5", "\\Software\\Borland\\C++Builder\\5.0"},
      {"C6", "\\Software\\Borland\\C++Builder\\6.0"},
  };
  // Codes are joined in table order with no separator, so Delphi 7 plus Delphi 2007 gives
  // "D7D2007". A key only has to open to count as installed.
  std::string codes;
  for (const auto& ide : kIdes)
    if (platform::RegistryKeyOpens(platform::RegistryRoot::LocalMachine, ide.key)) codes += ide.code;
  return codes;
}

// ---- Control file values ----------------------------------------------------------------

std::string TUpdateEngine::ReadPath(const ControlFile& cf, std::string_view section, std::string_view key) {
  // The control file value has its prefixes resolved, including any rewrite by OnConvertPrefix.
  return ResolvePrefixes(cf.Text(section, key));
}

TDateTime TUpdateEngine::ParseUpdateDateTime(std::string_view date, std::string_view time) const {
  // The free function parses with this engine's configured date and time formats and separators.
  return lf::ParseUpdateDateTime(date, time, DateFormat, DateSeparator, TimeFormat, TimeSeparator);
}

void TUpdateEngine::ReadFileEntry(const ControlFile& cf, int n, TFileDescription& e) {
  // Entry n is read from section "file" plus n, so n = 3 reads [file3].
  const std::string section = "file" + std::to_string(n);
  // Only url, localversion and targetdir go through prefix resolution; the other values are kept
  // as written.
  e.URL = ReadPath(cf, section, "url");
  e.LocalVersion = ReadPath(cf, section, "localversion");
  e.NewVersion = cf.Text(section, "newversion");
  e.NewSize = cf.Integer(section, "newsize", 0);
  // -1 means no checksum is given, matching the newchecksum default used by DoVersionCheck.
  e.NewCheckSum = cf.Integer(section, "newchecksum", -1);
  e.NewCustomVer = cf.Text(section, "customversion");
  e.NewDate = cf.Text(section, "date");
  e.NewTime = cf.Text(section, "time");
  e.Description = cf.Text(section, "descr");
  // The target folder always ends in a backslash, so a file name can be appended directly.
  e.TargetDir = AddBackslash(ReadPath(cf, section, "targetdir"));
  e.Compressed = cf.Flag(section, "compressed", false);
  e.FileSize = cf.Integer(section, "filesize", 0);
  e.Mandatory = cf.Flag(section, "mandatory", false);
  // Entries are preselected unless the file says otherwise; the other flags default to false.
  e.Preselect = cf.Flag(section, "preselect", true);
  e.Hidden = cf.Flag(section, "hidden", false);
  e.Sha256 = cf.Text(section, "sha256");
}

}  // namespace lf
