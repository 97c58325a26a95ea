/*
 * Checks the texts the wizard shows: the English defaults of TUpdateWizardLanguage, the exact
 * UTF-8 bytes LoadUpdaterTexts puts into a TUpdateWizardEnglish, Assign copying them between
 * language objects, and InitLanguage applying them to a form. One table pairs each text member,
 * through a pointer to member, with both expected strings, so every test walks the same rows.
 * Comparing raw bytes rather than decoded text keeps any change to the loaded texts visible.
 */
#include <gtest/gtest.h>

#include <string>

#include "updater/update_wizard.h"
#include "updater/wizard_form.h"
#include "updater/wizard_language.h"

namespace lf::updater {
namespace {

struct TextRow {
  const char* name;
  // Pointer to the std::string member under test; object.*text reads that member from any language
  // object.
  std::string TUpdateWizardLanguage::*text;
  const char* english;
  const char* updater;  // the updater's text, as UTF-8 bytes
};

// One row per text member; the WhatsNewPopup and LicensePopup rows share an English text but
// differ in the updater's bytes.
const TextRow kTexts[] = {
    {"Welcome", &TUpdateWizardLanguage::Welcome, "Press start to start checking for available application updates ...", "\xe8\xaf\xb7\xe7\x82\xb9\xe5\x87\xbb\xe5\xbc\x80\xe5\xa7\x8b\xe6\x8c\x89\xe9\x92\xae\xe6\x9d\xa5\xe6\xa3\x80\xe6\x9f\xa5\xe6\x9b\xb4\xe6\x96\xb0 ..."},
    {"StartButton", &TUpdateWizardLanguage::StartButton, "Start", "\xe5\xbc\x80\xe5\xa7\x8b"},
    {"NextButton", &TUpdateWizardLanguage::NextButton, "Next", "\xe4\xb8\x8b\xe4\xb8\x80\xe6\xad\xa5"},
    {"ExitButton", &TUpdateWizardLanguage::ExitButton, "Exit", "\xe9\x80\x80\xe5\x87\xba"},
    {"RestartButton", &TUpdateWizardLanguage::RestartButton, "Restart", "\xe9\x87\x8d\xe6\x96\xb0\xe5\x90\xaf\xe5\x8a\xa8"},
    {"CancelButton", &TUpdateWizardLanguage::CancelButton, "Cancel", "\xe5\x8f\x96\xe6\xb6\x88"},
    {"FailedDownload", &TUpdateWizardLanguage::FailedDownload, "Failed to download updates", "\xe4\xb8\x8b\xe8\xbd\xbd\xe6\x9b\xb4\xe6\x96\xb0\xe5\xa4\xb1\xe8\xb4\xa5"},
    {"GetUpdateButton", &TUpdateWizardLanguage::GetUpdateButton, "Get update", "\xe8\x8e\xb7\xe5\x8f\x96\xe6\x9b\xb4\xe6\x96\xb0"},
    {"NewVersionFound", &TUpdateWizardLanguage::NewVersionFound, "New version found", "\xe5\x8f\x91\xe7\x8e\xb0\xe6\x96\xb0\xe7\x89\x88\xe6\x9c\xac:"},
    {"NewVersion", &TUpdateWizardLanguage::NewVersion, "New version", "\xe6\x96\xb0\xe7\x89\x88\xe6\x9c\xac"},
    {"NoNewVersionAvail", &TUpdateWizardLanguage::NoNewVersionAvail, "No new version available.", "\xe6\xb2\xa1\xe6\x9c\x89\xe6\x96\xb0\xe7\x89\x88\xe6\x9c\xac\xe5\x8f\xaf\xe7\x94\xa8"},
    {"NewVersionAvail", &TUpdateWizardLanguage::NewVersionAvail, "New version available.", "\xe5\x8f\x91\xe7\x8e\xb0\xe6\x96\xb0\xe7\x89\x88\xe6\x9c\xac\xe5\x8f\xaf\xe7\x94\xa8"},
    {"CurrentVersion", &TUpdateWizardLanguage::CurrentVersion, "Current version", "\xe5\xbd\x93\xe5\x89\x8d\xe7\x89\x88\xe6\x9c\xac"},
    {"NoFilesFound", &TUpdateWizardLanguage::NoFilesFound, "No files found for update", "\xe6\xb2\xa1\xe6\x9c\x89\xe5\x8f\x91\xe7\x8e\xb0\xe6\x9b\xb4\xe6\x96\xb0\xe7\x9a\x84\xe6\x96\x87\xe4\xbb\xb6"},
    {"NoUpdateOnServer", &TUpdateWizardLanguage::NoUpdateOnServer, "no update found on server ...", "\xe5\x9c\xa8\xe6\x9c\x8d\xe5\x8a\xa1\xe5\x99\xa8\xe6\xb2\xa1\xe6\x9c\x89\xe5\x8f\x91\xe7\x8e\xb0\xe6\x9b\xb4\xe6\x96\xb0"},
    {"CannotConnect", &TUpdateWizardLanguage::CannotConnect, "Could not connect to update server or", "\xe4\xb8\x8d\xe8\x83\xbd\xe8\xbf\x9e\xe6\x8e\xa5\xe5\x88\xb0\xe6\x9b\xb4\xe6\x96\xb0\xe6\x9c\x8d\xe5\x8a\xa1\xe5\x99\xa8"},
    {"WhatsNew", &TUpdateWizardLanguage::WhatsNew, "What's new", "\xe6\x9c\x80\xe6\x96\xb0\xe6\x9b\xb4\xe6\x96\xb0\xe8\xaf\xb4\xe6\x98\x8e"},
    {"License", &TUpdateWizardLanguage::License, "License agreement", "\xe6\x8e\x88\xe6\x9d\x83\xe5\x8d\x8f\xe8\xae\xae"},
    {"AcceptLicense", &TUpdateWizardLanguage::AcceptLicense, "I accept", "\xe6\x8e\xa5\xe5\x8f\x97"},
    {"NotAcceptLicense", &TUpdateWizardLanguage::NotAcceptLicense, "I do not accept", "\xe4\xb8\x8d\xe6\x8e\xa5\xe5\x8f\x97"},
    {"ComponentsAvail", &TUpdateWizardLanguage::ComponentsAvail, "Available application components", "\xe5\x8f\xaf\xe4\xbb\xa5\xe6\x9b\xb4\xe6\x96\xb0\xe7\x9a\x84\xe5\xba\x94\xe7\x94\xa8\xe7\xa8\x8b\xe5\xba\x8f\xe7\xbb\x84\xe4\xbb\xb6"},
    {"DownloadingFiles", &TUpdateWizardLanguage::DownloadingFiles, "Downloading files", "\xe6\xad\xa3\xe5\x9c\xa8\xe4\xb8\x8b\xe8\xbd\xbd\xe6\x96\x87\xe4\xbb\xb6..."},
    {"CurrentProgress", &TUpdateWizardLanguage::CurrentProgress, "Current file progress", "\xe5\xbd\x93\xe5\x89\x8d\xe6\x96\x87\xe4\xbb\xb6\xe8\xbf\x9b\xe5\xba\xa6"},
    {"TotalProgress", &TUpdateWizardLanguage::TotalProgress, "Total file progress", "\xe6\x89\x80\xe6\x9c\x89\xe6\x96\x87\xe4\xbb\xb6\xe8\xbf\x9b\xe5\xba\xa6"},
    {"UpdateComplete", &TUpdateWizardLanguage::UpdateComplete, "Update completed ...", "\xe6\x9b\xb4\xe6\x96\xb0\xe5\xae\x8c\xe6\x88\x90 ..."},
    {"RestartInfo", &TUpdateWizardLanguage::RestartInfo, "Press restart to start the updated application.", "\xe8\xaf\xb7\xe7\x82\xb9\xe5\x87\xbb\xe6\x9b\xb4\xe6\x96\xb0\xe6\x8c\x89\xe9\x92\xae\xe6\x9d\xa5\xe6\x9b\xb4\xe6\x96\xb0\xe7\xa8\x8b\xe5\xba\x8f."},
    {"WhatsNewPopup", &TUpdateWizardLanguage::WhatsNewPopup, "View in Notepad", "\xe5\x9c\xa8\xe5\x86\x99\xe5\xad\x97\xe6\x9d\xbf\xe6\x89\x93\xe5\xbc\x80\xe6\x9c\x80\xe6\x96\xb0\xe6\x9b\xb4\xe6\x96\xb0\xe8\xaf\xb4\xe6\x98\x8e"},
    {"LicensePopup", &TUpdateWizardLanguage::LicensePopup, "View in Notepad", "\xe5\x9c\xa8\xe8\xae\xb0\xe4\xba\x8b\xe6\x9c\xac\xe6\x9f\xa5\xe7\x9c\x8b"},
};

TEST(WizardLanguage, EnglishDefaultsAndTheUpdatersTextsByteForByte) {
  // Pins the table at 28 rows, so a row dropped from it fails here instead of going untested.
  ASSERT_EQ(std::size(kTexts), 28u);
  // A default-constructed language holds the English texts.
  const TUpdateWizardLanguage english;
  TUpdateWizardEnglish updater;
  LoadUpdaterTexts(updater);
  for (const TextRow& row : kTexts) {
    // SCOPED_TRACE tags each failure with the row's name.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(english.*row.text, row.english);
    // Byte-for-byte comparison against the table's escaped UTF-8.
    EXPECT_EQ(updater.*row.text, row.updater);
  }
}

TEST(WizardLanguage, AssignCopiesFromALanguageComponentOnly) {
  TUpdateWizardEnglish chinese;
  LoadUpdaterTexts(chinese);
  TUpdateWizardLanguage target;
  target.Assign(chinese);  // a descendant is a language component
  for (const TextRow& row : kTexts) EXPECT_EQ(target.*row.text, row.updater) << row.name;

  // A TPersistent that is not a language component.
  struct Other : TPersistent {};
  TUpdateWizardLanguage untouched;
  // Assign ignores a source that is not a language component, so every text keeps its English
  // default.
  untouched.Assign(Other{});
  for (const TextRow& row : kTexts) EXPECT_EQ(untouched.*row.text, row.english) << row.name;
}

TEST(WizardLanguage, TheWindowTakesTheTextsAsTheyAreOrTheEnglishDefaults) {
  using C = WizardControl;
  TUpdateWizardForm window;
  // A null language leaves the form with the English defaults.
  TUpdateWizard::InitLanguage(window, nullptr);
  EXPECT_EQ(window.Control(C::WelcomeLabel).text, kTexts[0].english);
  EXPECT_EQ(window.StrLicensePopup, "View in Notepad");
  EXPECT_EQ(window.StrWhatsNewPopup, "View in Notepad");

  TUpdateWizardEnglish texts;
  LoadUpdaterTexts(texts);
  texts.CancelButton = "";  // an empty text stays empty
  TUpdateWizard::InitLanguage(window, &texts);
  EXPECT_EQ(window.Control(C::CancelButton).text, "");
  EXPECT_EQ(window.Control(C::StartButton).text, texts.StartButton);
  // The control button starts with GetUpdateButton.
  EXPECT_EQ(window.Control(C::ControlButton).text, texts.GetUpdateButton);
  // The three Next buttons all take NextButton.
  for (C next : {C::NewButton, C::EULAButton, C::FilesButton}) EXPECT_EQ(window.Control(next).text, texts.NextButton);
  EXPECT_EQ(window.Control(C::Label8).text, texts.RestartInfo);
  EXPECT_EQ(window.StrExit, texts.ExitButton);
  EXPECT_EQ(window.StrCannotConnect, texts.CannotConnect);
  EXPECT_EQ(window.StrWhatsNewPopup, texts.WhatsNewPopup);
  // The two popup captions are loaded separately, so the differing updater texts stay apart.
  EXPECT_NE(window.StrWhatsNewPopup, window.StrLicensePopup);
}

}  // namespace
}  // namespace lf::updater
