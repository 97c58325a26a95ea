// The wizard's texts: one component holds every caption and message the update wizard
// shows, with English defaults; the wizard copies them when it opens its window.
#pragma once

#include <string>

namespace lf::updater {

// The base of objects that can take their content from another object (`Assign`).
class TPersistent {
 public:
  virtual ~TPersistent() = default;
};

class TUpdateWizardLanguage : public TPersistent {
 public:
  TUpdateWizardLanguage() = default;
  TUpdateWizardLanguage(const TUpdateWizardLanguage&) = default;
  TUpdateWizardLanguage& operator=(const TUpdateWizardLanguage&) = default;

  // Copies all texts from a language component (or a descendant); any other source
  // changes nothing.
  void Assign(const TPersistent& Source);

  // The texts, in the order the component publishes them, with their defaults.
  std::string Welcome = "Press start to start checking for available application updates ...";
  std::string StartButton = "Start";
  std::string NextButton = "Next";
  std::string ExitButton = "Exit";
  std::string RestartButton = "Restart";
  std::string CancelButton = "Cancel";
  std::string FailedDownload = "Failed to download updates";
  std::string GetUpdateButton = "Get update";
  std::string NewVersionFound = "New version found";
  std::string NewVersion = "New version";
  std::string NoNewVersionAvail = "No new version available.";
  std::string NewVersionAvail = "New version available.";
  std::string CurrentVersion = "Current version";
  std::string NoFilesFound = "No files found for update";
  std::string NoUpdateOnServer = "no update found on server ...";
  std::string CannotConnect = "Could not connect to update server or";
  std::string WhatsNew = "What's new";
  std::string License = "License agreement";
  std::string AcceptLicense = "I accept";
  std::string NotAcceptLicense = "I do not accept";
  std::string ComponentsAvail = "Available application components";
  std::string DownloadingFiles = "Downloading files";
  std::string CurrentProgress = "Current file progress";
  std::string TotalProgress = "Total file progress";
  std::string UpdateComplete = "Update completed ...";
  std::string RestartInfo = "Press restart to start the updated application.";
  std::string WhatsNewPopup = "View in Notepad";
  std::string LicensePopup = "View in Notepad";
};

// The language component the updater places on its form; the same texts, a class of its own.
class TUpdateWizardEnglish : public TUpdateWizardLanguage {};

// Sets every text of `language` to the updater's Chinese text.
void LoadUpdaterTexts(TUpdateWizardLanguage& language);

}  // namespace lf::updater
