#include "client/main_window.h"

#include "client/client_app.h"
#include "client/design.h"
#include "client/settings_file.h"
#include "client/utils.h"

namespace lf::client {

void MainWindow::FormCreate() {
  ClientState& state = app_.State();
  const Seams& sys = app_.System();
  timer_hints_ = sys.timers.CreateTimer(design::kHintShowMs, [this] { timer_hintsTimer(); });

  state.WhiteboardExe = sys.environment.Style() == PathStyle::Windows
                            ? FindWhiteboardExe(sys.registry, sys.files)
                            : FindWhiteboardOnPath(sys.environment.Get("PATH").value_or(""), sys.files);
  state.WebRoot = ReadStartWebRoot(sys.files, sys.environment, app_.Settings().DefaultWebRoot);
  // Without the value pages render in the control's older mode; the client still works,
  // so a failed write does not stop the start.
  (void)SetBrowserEmulation(sys.registry, sys.environment);
  app_.RunLogin();
  View().EwbCore1().Navigate(app_.HomeURL());
  app_.Hooks().Install(*this);
}

void MainWindow::EwbCore1NavigateComplete2(const std::string& url) {
  if (url.find(kSignedOutMarker) == std::string::npos) {
    return;
  }
  // Frames of the signed-out page report their own addresses while the new login runs;
  // one login at a time.
  if (signingIn_) {
    return;
  }
  signingIn_ = true;
  View().EwbCore1().Stop();
  View().Hide();
  CloseBrowserWin();
  app_.RunLogin();
  View().EwbCore1().Navigate(app_.HomeURL());
  View().Show();
  signingIn_ = false;
}

void MainWindow::EwbCore1DocumentComplete() { View().SetCaption(View().EwbCore1().LocationName()); }

WindowView* MainWindow::EwbCore1NewWindow3(const std::string& url) {
  PopupWindow& popup = app_.NewPopupWindow();
  const std::string size = GetPopupSize(View().EwbCore1(), url, app_.Settings().PopupSizePrefix);
  if (const auto declared = DeclaredPopupSize(size, 0, 0)) {
    popup.View().SetOuterSize(declared->width, declared->height);
  }
  popup.View().EwbCore1().Navigate(url);
  popup.View().Show();
  return &popup.View();
}

void MainWindow::CloseBrowserWin() {
  for (PopupWindow* popup : app_.Popups()) {
    popup->View().Hide();
  }
}

void MainWindow::ShowHint(const std::string& title, const std::string& content) {
  View().ShowHintBalloon(title, content);
  if (timer_hints_) {
    timer_hints_->Stop();  // a new hint gets the whole interval
    timer_hints_->Start();
  }
}

void MainWindow::timer_hintsTimer() {
  View().HideHintBalloon();
  if (timer_hints_) {
    timer_hints_->Stop();
  }
}

}  // namespace lf::client
