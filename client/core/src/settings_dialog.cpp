/*
 * Lets the user view and change the platform address: the edit box starts from the settings file,
 * and a successful save updates WebRoot, marks the dialog saved and closes it.
 */
#include "client/settings_dialog.h"

#include "client/client_app.h"
#include "client/settings_file.h"
#include "client/texts.h"
#include "client/utils.h"

namespace lf::client {

void SettingsDialog::FormCreate() {
  const Seams& sys = app_.System();
  if (auto value = ReadWebRoot(sys.files, sys.environment, app_.Settings().DialogDefaultWebRoot)) {
    view_->SetWebRootText(*value);
  }
}

void SettingsDialog::btn_saveClick() {
  const Seams& sys = app_.System();
  const std::string typed = view_->WebRootText();
  if (!SaveWebRoot(sys.files, sys.environment, typed)) {
    app_.Host().ShowMessage(nullptr, std::string(texts::kSettingsSaveFailed) + SettingsFilePath(sys.environment),
                            std::string(texts::kAppTitle), MessageButtons::Ok, MessageIcon::Error);
    return;
  }
  // WebRoot changes only after the file was written, so the running address and the file agree.
  app_.State().WebRoot = typed;
  saved_ = true;
  view_->Close();
}

void SettingsDialog::btn_cancelClick() { view_->Close(); }

}  // namespace lf::client
