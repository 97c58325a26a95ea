// The language component's copy and the updater's own texts.
#include "updater/wizard_language.h"

#include <iterator>
#include <utility>

namespace lf::updater {

// Any source that is not a language component, and the object itself, leave every text as it is.
// Otherwise each of the 28 texts is copied one by one.
void TUpdateWizardLanguage::Assign(const TPersistent& Source) {
  const auto* language = dynamic_cast<const TUpdateWizardLanguage*>(&Source);
  if (!language || language == this) return;
  Welcome = language->Welcome;
  StartButton = language->StartButton;
  NextButton = language->NextButton;
  ExitButton = language->ExitButton;
  RestartButton = language->RestartButton;
  CancelButton = language->CancelButton;
  FailedDownload = language->FailedDownload;
  GetUpdateButton = language->GetUpdateButton;
  NewVersionFound = language->NewVersionFound;
  NewVersion = language->NewVersion;
  NoNewVersionAvail = language->NoNewVersionAvail;
  NewVersionAvail = language->NewVersionAvail;
  CurrentVersion = language->CurrentVersion;
  NoFilesFound = language->NoFilesFound;
  NoUpdateOnServer = language->NoUpdateOnServer;
  CannotConnect = language->CannotConnect;
  WhatsNew = language->WhatsNew;
  License = language->License;
  AcceptLicense = language->AcceptLicense;
  NotAcceptLicense = language->NotAcceptLicense;
  ComponentsAvail = language->ComponentsAvail;
  DownloadingFiles = language->DownloadingFiles;
  CurrentProgress = language->CurrentProgress;
  TotalProgress = language->TotalProgress;
  UpdateComplete = language->UpdateComplete;
  RestartInfo = language->RestartInfo;
  WhatsNewPopup = language->WhatsNewPopup;
  LicensePopup = language->LicensePopup;
}

// Overwrites each listed text of the given language, leaving its other state as it is. The table
// is static and built once; each entry pairs a member pointer with its text.
void LoadUpdaterTexts(TUpdateWizardLanguage& language) {
  // The updater's texts, one per property, UTF-8.
  static const std::pair<std::string TUpdateWizardLanguage::*, const char*> kTexts[] = {
      {&TUpdateWizardLanguage::Welcome, "请点击开始按钮来检查更新 ..."},
      {&TUpdateWizardLanguage::StartButton, "开始"},
      {&TUpdateWizardLanguage::NextButton, "下一步"},
      {&TUpdateWizardLanguage::ExitButton, "退出"},
      {&TUpdateWizardLanguage::RestartButton, "重新启动"},
      {&TUpdateWizardLanguage::CancelButton, "取消"},
      {&TUpdateWizardLanguage::FailedDownload, "下载更新失败"},
      {&TUpdateWizardLanguage::GetUpdateButton, "获取更新"},
      {&TUpdateWizardLanguage::NewVersionFound, "发现新版本:"},
      {&TUpdateWizardLanguage::NewVersion, "新版本"},
      {&TUpdateWizardLanguage::NoNewVersionAvail, "没有新版本可用"},
      {&TUpdateWizardLanguage::NewVersionAvail, "发现新版本可用"},
      {&TUpdateWizardLanguage::CurrentVersion, "当前版本"},
      {&TUpdateWizardLanguage::NoFilesFound, "没有发现更新的文件"},
      {&TUpdateWizardLanguage::NoUpdateOnServer, "在服务器没有发现更新"},
      {&TUpdateWizardLanguage::CannotConnect, "不能连接到更新服务器"},
      {&TUpdateWizardLanguage::WhatsNew, "最新更新说明"},
      {&TUpdateWizardLanguage::License, "授权协议"},
      {&TUpdateWizardLanguage::AcceptLicense, "接受"},
      {&TUpdateWizardLanguage::NotAcceptLicense, "不接受"},
      {&TUpdateWizardLanguage::ComponentsAvail, "可以更新的应用程序组件"},
      {&TUpdateWizardLanguage::DownloadingFiles, "正在下载文件..."},
      {&TUpdateWizardLanguage::CurrentProgress, "当前文件进度"},
      {&TUpdateWizardLanguage::TotalProgress, "所有文件进度"},
      {&TUpdateWizardLanguage::UpdateComplete, "更新完成 ..."},
      {&TUpdateWizardLanguage::RestartInfo, "请点击更新按钮来更新程序."},
      {&TUpdateWizardLanguage::WhatsNewPopup, "在写字板打开最新更新说明"},
      {&TUpdateWizardLanguage::LicensePopup, "在记事本查看"},
  };
  // Keeps the table at the 28 entries that Assign copies, so an entry added or removed without
  // updating the count fails to compile.
  static_assert(std::size(kTexts) == 28);
  // Each UTF-8 text is assigned through its member pointer, which converts it to the property's
  // std::string.
  for (const auto& [text, value] : kTexts) language.*text = value;
}

}  // namespace lf::updater
