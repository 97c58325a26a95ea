// The updater's settings and its one run.
#include "main_form.h"

#include "engine/platform.h"
#include "site_settings.h"

namespace lf::updater {

std::string UserPath;

TForm1::TForm1(const std::string& programFolder, WizardViewFactory createView) {
  LoadUpdaterTexts(UpdateWizardEnglish1);

  UpdateEngine1.Agent = "UpdateEngine";
  UpdateEngine1.DateFormat = "dd/mm/yyyy";
  UpdateEngine1.DateSeparator = '/';
  UpdateEngine1.Logging = true;
  UpdateEngine1.SetLogFileName("UPDATE.LOG");
  UpdateEngine1.PostUpdateInfo.Enabled = false;
  UpdateEngine1.Signature = TUpdateEngine::DefaultSignature();
  UpdateEngine1.SignatureCheck = false;
  UpdateEngine1.TempDirectory = ".";
  UpdateEngine1.TimeFormat = "hh:nn";
  // Long enough for a slow line to the server: a tenth of a second would fail the
  // update for every user whose round trip is longer.
  UpdateEngine1.TimeOut = 3000;
  UpdateEngine1.TimeSeparator = ':';
  UpdateEngine1.URL = UpdateURLFor(programFolder);
  // The engine fetches into the system's temp folder; TempDirectory is set all the same.
  UpdateEngine1.UseWinTempDir = true;

  UpdateWizard1.AutoStart = true;
  UpdateWizard1.AutoRun = AutoRunFor(programFolder);
  UpdateWizard1.Caption = "岚峰教学云客户端升级";
  UpdateWizard1.Font = WizardFont{"Verdana", 9, true};
  UpdateWizard1.Language = &UpdateWizardEnglish1;
  UpdateWizard1.UpdateEngine = &UpdateEngine1;
  UpdateWizard1.CreateView = std::move(createView);
}

std::string TForm1::getuserpath() {
  // An unset variable gives the bare "\lfeduupdate".
  return platform::Environment("APPDATA").value_or("") + "\\lfeduupdate";
}

void TForm1::FormCreate() {
  UserPath = getuserpath();
  (void)platform::CreateDirectory(UserPath);  // one level; a failure is not reported
  UpdateEngine1.TempDirectory = UserPath;
  UpdateWizard1.Execute(true);
}

}  // namespace lf::updater
