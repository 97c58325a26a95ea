// updatectl check and update: ask a server whether an update exists, or run a whole
// update without a window.
#include <cstdio>

#include "commands.h"
#include "ctl_engine.h"
#include "engine/platform.h"
#include "json.h"

namespace updatectl {
namespace {

// Questions get the answer given on the command line; texts go to stderr.
class ConsoleAnswers : public lf::UserInterface {
 public:
  // The answer is fixed at construction: Check passes false, and Update passes the --yes/--no
  // choice.
  explicit ConsoleAnswers(bool yes) : yes_(yes) {}
  void ShowError(const std::string& text) override { Say("error: " + text); }
  void ShowInformation(const std::string& text) override { Say(text); }
  // The engine's suggested default is ignored; every question gets yes_.
  bool AskYesNo(const std::string& text, bool) override {
    Say(text + (yes_ ? " [yes]" : " [no]"));
    return yes_;
  }
  bool ShowWhatsNewDialog(const lf::TextDialogLabels& labels, const std::string& content, bool) override {
    Say(labels.caption + "\n" + content);
    return yes_;
  }
  bool ShowEulaDialog(const lf::TextDialogLabels& labels, const std::string& content, bool) override {
    Say(labels.caption + "\n" + content);
    return yes_;
  }
  // Credentials are never filled in here. Returning false refuses the prompt, so they must come
  // from --user and --password through ApplyEngineOptions.
  bool PromptCredentials(const std::string& caption, std::string&, std::string&) override {
    Say(caption + ": give --user and --password");
    return false;
  }
  void ShowHtmlDialog(const std::string& url) override { Say("page: " + url); }

 private:
  static void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
  bool yes_;
};

std::string TakeUrl(const Args& rest, const char* command) {
  std::string url;
  for (const auto& a : rest) {
    if (a.rfind("--", 0) == 0) throw UsageError(std::string("unknown option for ") + command + ": " + a);
    if (!url.empty()) throw UsageError(std::string(command) + " takes one URL");
    url = a;
  }
  if (url.empty()) throw UsageError(std::string(command) + " needs the control file's URL");
  return url;
}


}  // namespace

int Check(const Args& args) {
  CtlEngine e;
  ConsoleAnswers ui(false);
  e.SetUserInterface(&ui);
  e.UpdateUpdate = lf::wuuSilent;
  e.URL = TakeUrl(ApplyEngineOptions(args, e), "check");

  // control stays 4 unless GetControlFile runs, so a failed connection shows as a non-zero control
  // and exits kFailed.
  int control = 4;
  int result = -1;
  if (e.StartConnection() == 0) {
    if (e.UpdateType == lf::ftpUpdate && e.FTPConnect() == -1) e.Error();
    // The control file is fetched only after a successful HintConnect, or directly for a file
    // update.
    if (e.HintConnect() || e.UpdateType == lf::fileUpdate) control = e.GetControlFile();
    if (control == 0) {
      // A result of 7 means there is no update: file details are skipped and the files array stays
      // empty.
      result = e.DoVersionCheck();
      if (result != 7 && e.GetFileDetails() > 0) (void)e.ProcessFileDetails();
    }
  }
  e.StopConnection();

  JsonWriter j;
  j.BeginObject();
  // The comma operator writes each key and its value as one statement.
  j.Key("control"), j.Number(control);
  j.Key("result");
  // result is written as null whenever the control file was not obtained, since DoVersionCheck
  // never ran.
  if (control == 0) {
    j.Number(result);
  } else {
    j.Null();
  }
  j.Key("description"), j.String(e.UpdateDescription());
  j.Key("newVersionInfo"), j.String(e.NewVersionInfo());
  j.Key("curVersionInfo"), j.String(e.CurVersionInfo());
  j.Key("files");
  j.BeginArray();
  if (control == 0 && result != 7)
    for (int i = 0; i < e.FileList().Count(); ++i) WriteFileEntry(j, e, e.FileList()[i]);
  j.EndArray();
  j.EndObject();
  Print(j.Text() + "\n");
  // A control-file failure gives kFailed, 7 gives kNone, and any other result gives kOk.
  if (control != 0) return kFailed;
  return result == 7 ? kNone : kOk;
}

int Update(const Args& args) {
  CtlEngine e;
  // yes defaults to true, and the last of --yes and --no wins.
  bool yes = true;
  Args rest;
  for (const auto& a : args) {
    if (a == "--yes") {
      yes = true;
    } else if (a == "--no") {
      yes = false;
    } else if (a == "--no-restart") {
      e.noRestart = true;
    } else {
      rest.push_back(a);
    }
  }
  ConsoleAnswers ui(yes);
  e.SetUserInterface(&ui);
  e.printReports = true;
  e.URL = TakeUrl(ApplyEngineOptions(rest, e), "update");
  // Success needs both this flag and a zero fileUpdatesResult.
  e.OnSuccess = [&](lf::TUpdateEngine&) { e.succeeded = true; };
  // The application is not ended from here: updatectl simply returns.
  e.OnAppDoClose = [](lf::TUpdateEngine&) {};

  // The program's folder is the current folder of an update, as the updater has it.
  if (!e.appDir.empty() && !lf::platform::SetCurrentDirectory(e.appDir))
    throw FileError("cannot enter " + e.appDir);
  // The CtlEngine overrides record controlResult, versionResult and fileUpdatesResult while
  // DoUpdate runs.
  e.DoUpdate(false);
  if (e.controlResult != 0) return kFailed;
  // With --force, a version result of 7 does not end with kNone; it falls through to the success
  // test.
  if (!e.ForceUpdate && e.versionResult == 7) return kNone;
  return e.succeeded && e.fileUpdatesResult == 0 ? kOk : kFailed;
}

}  // namespace updatectl
