/*
 * Drives the login window: creation marks the login as not done, joins the keyboard hooks and may
 * start the update timer. A navigation whose address contains a signed-in marker sets LoginDone
 * and closes the window, and closing without it ends the program. The settings button runs the
 * dialog and then reloads the login page, so a new WebRoot takes effect at once.
 */
#include "client/login_window.h"

#include "client/client_app.h"
#include "client/design.h"
#include "client/settings_dialog.h"
#include "client/texts.h"

namespace lf::client {

void LoginWindow::FormCreate() {
  app_.State().LoginDone = false;
  app_.Hooks().Install(*this);
  if (app_.Settings().UpdateCheck) {
    // The callback captures this; the timer is kept in timer_update_ so the tick can stop it.
    timer_update_ = app_.System().timers.CreateTimer(design::kUpdateCheckDelayMs, [this] { timer_updateTimer(); });
    timer_update_->Start();
  }
}

void LoginWindow::FormClose() {
  closed_ = true;
  if (!app_.State().LoginDone) {
    app_.Terminate();
  }
}

void LoginWindow::EwbCore1NavigateComplete2(const std::string& url) {
  if (closed_) {
    return;  // a closed login window's late frame events decide nothing
  }
  for (const char* marker : kSignedInMarkers) {
    if (url.find(marker) != std::string::npos) {
      app_.State().LoginDone = true;
      View().Close();
      return;
    }
  }
}

void LoginWindow::EwbCore1DocumentComplete() { View().SetTitleText(View().EwbCore1().LocationName()); }

void LoginWindow::sTitleBar1Items0Click() {
  SettingsDialog dialog(app_);
  app_.Host().RunSettingsDialog(dialog);
  View().EwbCore1().Navigate(app_.LoginURL());
}

void LoginWindow::timer_updateTimer() {
  // Stopping first makes the check run once, whatever happens after.
  if (timer_update_) {
    timer_update_->Stop();
  }
  try {
    if (!app_.System().updateCheck.NewVersionAvailable()) {
      return;
    }
    if (app_.Host().ShowMessage(&View(), std::string(texts::kUpdateQuestion),
                                std::string(texts::kUpdateQuestionCaption), MessageButtons::YesNo,
                                MessageIcon::None) != MessageResult::Yes) {
      return;
    }
    app_.StartUpdaterAndEnd();
  } catch (...) {
    // The check adds no message of its own: the login goes on.
  }
}

}  // namespace lf::client
