// updatectl inf: everything the engine reads from a control file, each value as the
// engine takes it, so a release engineer sees exactly what the engine will do.
#include <string>

#include "commands.h"
#include "engine/paths.h"
#include "engine/platform.h"
#include "engine/update_engine.h"
#include "ctl_engine.h"
#include "json.h"

namespace updatectl {
namespace {

// Exactly one character is required: "" and "--" both throw.
char SeparatorOption(const std::string& value, const std::string& name) {
  if (value.size() != 1) throw UsageError(name + " takes one character");
  return value[0];
}

// An empty date gives null whatever the time holds. Otherwise the engine parses both with its
// configured date and time formats, and the result is written in ISO form.
void DateTimeOrNull(JsonWriter& j, lf::TUpdateEngine& engine, const std::string& date, const std::string& time) {
  if (date.empty()) {
    j.Null();
  } else {
    j.String(lf::FormatIsoDateTime(engine.ParseUpdateDateTime(date, time)));
  }
}

// Text that does not parse to a version gives null; the raw text is written separately under its
// own key.
void VersionOrNull(JsonWriter& j, const std::string& text) {
  const lf::tfvi v = lf::StrToVersion(text);
  if (lf::HasVersion(v)) {
    j.String(lf::VersionToStr(v));
  } else {
    j.Null();
  }
}

// Path-like values are read through the engine's ReadPath, and the rest as raw text. If absent,
// newsize defaults to 0 and newchecksum to -1.
void WriteUpdate(JsonWriter& j, CtlEngine& e, const lf::ControlFile& cf) {
  j.Key("update");
  j.BeginObject();
  j.Key("signature"), j.String(cf.Text("update", "signature"));
  j.Key("descr"), j.String(cf.Text("update", "descr"));
  const std::string date = cf.Text("update", "date");
  const std::string time = cf.Text("update", "time");
  j.Key("date"), DateTimeOrNull(j, e, date, time);
  j.Key("time"), j.String(time);
  j.Key("localversion"), j.String(e.ReadPath(cf, "update", "localversion"));
  j.Key("unconditional"), j.Bool(cf.Presence("update", "unconditional"));
  const std::string newVersion = cf.Text("update", "newversion");
  j.Key("newversion"), j.String(newVersion);
  j.Key("newversionparsed"), VersionOrNull(j, newVersion);
  j.Key("newsize"), j.Number(cf.Integer("update", "newsize", 0));
  j.Key("newchecksum"), j.Number(cf.Integer("update", "newchecksum", -1));
  j.EndObject();
}

void WriteApplication(JsonWriter& j, CtlEngine& e, const lf::ControlFile& cf) {
  j.Key("application");
  j.BeginObject();
  j.Key("appupdate"), j.Bool(cf.Flag("application", "appupdate", false));
  j.Key("appname"), j.String(e.ReadPath(cf, "application", "appname"));
  // The restart's parameters: an empty text becomes a single blank.
  std::string params = cf.Text("application", "appparam");
  if (params.empty()) params = " ";
  j.Key("appparam"), j.String(params);
  j.Key("appcomps"), j.String(e.ReadPath(cf, "application", "appcomps"));
  j.Key("silentrestart"), j.Bool(cf.Flag("application", "silentrestart", false));
  j.EndObject();
}

}  // namespace

// The check command shares this writer, so its file entries have the same shape. The parsed
// version and date-time come last, after the raw fields.
void WriteFileEntry(JsonWriter& j, CtlEngine& e, const lf::TFileDescription& f) {
  j.BeginObject();
  j.Key("URL"), j.String(f.URL);
  j.Key("NewVersion"), j.String(f.NewVersion);
  j.Key("NewSize"), j.Number(f.NewSize);
  j.Key("NewCheckSum"), j.Number(f.NewCheckSum);
  j.Key("NewCustomVer"), j.String(f.NewCustomVer);
  j.Key("NewDate"), j.String(f.NewDate);
  j.Key("NewTime"), j.String(f.NewTime);
  j.Key("LocalVersion"), j.String(f.LocalVersion);
  j.Key("Description"), j.String(f.Description);
  j.Key("TargetDir"), j.String(f.TargetDir);
  j.Key("Compressed"), j.Bool(f.Compressed);
  j.Key("FileSize"), j.Number(f.FileSize);
  j.Key("Mandatory"), j.Bool(f.Mandatory);
  j.Key("Preselect"), j.Bool(f.Preselect);
  j.Key("Hidden"), j.Bool(f.Hidden);
  j.Key("NewVersionParsed"), VersionOrNull(j, f.NewVersion);
  j.Key("NewDateTime"), DateTimeOrNull(j, e, f.NewDate, f.NewTime);
  j.EndObject();
}

namespace {

void WriteFiles(JsonWriter& j, CtlEngine& e, const lf::ControlFile& cf) {
  j.Key("files");
  j.BeginArray();
  // Entries are numbered from 1, and count is capped at kMaxFileEntries. For example, count 5
  // reads entries 1 to 5, while a missing or negative count writes an empty array.
  const int count = std::min(cf.Integer("files", "count", 0), lf::kMaxFileEntries);
  for (int n = 1; n <= count; ++n) {
    lf::TFileDescription f;
    // Each entry is read by the engine's own ReadFileEntry, so the values are the ones an update
    // would use.
    e.ReadFileEntry(cf, n, f);
    WriteFileEntry(j, e, f);
  }
  j.EndArray();
}

void WriteAction(JsonWriter& j, CtlEngine& e, const lf::ControlFile& cf) {
  j.Key("action");
  j.BeginObject();
  // msg and query go through Message, updateURL is raw text, and the rest are paths.
  j.Key("msg"), j.String(cf.Message("action", "msg"));
  j.Key("htmldlg"), j.String(e.ReadPath(cf, "action", "htmldlg"));
  j.Key("runbefore"), j.String(e.ReadPath(cf, "action", "runbefore"));
  j.Key("showurl"), j.String(e.ReadPath(cf, "action", "showURL"));
  j.Key("query"), j.String(cf.Message("action", "query"));
  j.Key("updateurl"), j.String(cf.Text("action", "updateURL"));
  j.Key("runafter"), j.String(e.ReadPath(cf, "action", "runafter"));
  j.EndObject();
}

void WriteCustom(JsonWriter& j, const lf::ControlFile& cf) {
  j.Key("custom");
  j.BeginObject();
  // The custom values are raw text with no defaults, so a missing key gives an empty string.
  for (const char* key : {"validatemsg", "validateparam", "processmsg", "processparam"}) {
    j.Key(key), j.String(cf.Text("custom", key));
  }
  j.EndObject();
}

// The text's address comes from the section with the language appended; the dialog's
// labels from the plain section.
void WriteText(JsonWriter& j, const lf::ControlFile& cf, const std::string& section, const std::string& language,
               std::initializer_list<std::pair<const char*, const char*>> labels) {
  j.Key(section);
  j.BeginObject();
  // With section "eula" and language "EN", the address is read from section "eulaEN"; with no
  // language, from "eula" itself.
  j.Key("file"), j.String(cf.Text(section + language, "file"));
  for (const auto& [key, def] : labels) {
    j.Key(key), j.String(cf.Text(section, key, def));
  }
  j.EndObject();
}

}  // namespace

// The first plain argument is the file, and any further one is a usage error. The formats and
// separators start at the values shown below.
int Inf(const Args& args) {
  std::string file;
  std::string appDir;
  std::string language;
  std::string dateFormat = "dd/mm/yyyy";
  std::string timeFormat = "hh:nn";
  char dateSeparator = '/';
  char timeSeparator = ':';
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--language") {
      language = value();
    } else if (a == "--date-format") {
      dateFormat = value();
    } else if (a == "--date-separator") {
      dateSeparator = SeparatorOption(value(), a);
    } else if (a == "--time-format") {
      timeFormat = value();
    } else if (a == "--time-separator") {
      timeSeparator = SeparatorOption(value(), a);
    } else if (a == "--app-dir") {
      appDir = value();
    } else if (a.rfind("--", 0) == 0) {
      throw UsageError("unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      throw UsageError("inf takes one FILE");
    }
  }
  if (file.empty()) throw UsageError("inf needs a FILE");
  // The file is checked first, so a missing file gives FileError (exit 2) before the engine
  // touches it.
  if (!lf::platform::ReadWholeFile(file)) throw FileError("cannot read " + file);

  CtlEngine engine;
  // The engine is pointed at the local path given on the command line.
  engine.UseLocalControlFile(file);
  engine.appDir = appDir;
  engine.LanguageID = language;
  // The date and time settings are set before OpenControlFile and before any DateTimeOrNull
  // parsing uses them.
  engine.DateFormat = dateFormat;
  engine.DateSeparator = dateSeparator;
  engine.TimeFormat = timeFormat;
  engine.TimeSeparator = timeSeparator;
  const lf::ControlFile cf = engine.OpenControlFile();

  JsonWriter j;
  j.BeginObject();
  // The sections appear in the JSON in this call order.
  WriteUpdate(j, engine, cf);
  WriteApplication(j, engine, cf);
  WriteFiles(j, engine, cf);
  WriteAction(j, engine, cf);
  WriteCustom(j, cf);
  // The second value of each pair is the label used when the key is absent.
  WriteText(j, cf, "whatsnew", language, {{"caption", ""}, {"okbtn", "Ok"}, {"cancelbtn", "Cancel"}});
  WriteText(j, cf, "eula", language,
            {{"caption", ""}, {"okbtn", "Ok"}, {"accept", "I accept"}, {"notaccept", "I do not accept"}});
  j.EndObject();
  Print(j.Text() + "\n");
  return kOk;
}

}  // namespace updatectl
