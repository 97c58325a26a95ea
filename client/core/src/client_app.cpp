/*
 * Owns the client's windows and shared state and answers the page bridge. Login and popup windows
 * are created through the host, kept alive in owning lists and tracked as the current one; a popup
 * leaves the keyboard hook chain and the current pointer before its storage is released. The
 * course call checks the argument count, the caller's address and whether a whiteboard was found,
 * then either messages a running whiteboard or starts its program.
 */
#include "client/client_app.h"

#include <algorithm>

#include "client/texts.h"
#include "client/update_check.h"
#include "client/utils.h"

namespace lf::client {

ClientApp::ClientApp(ClientHost& host, const Seams& seams, BuildSettings settings)
    : host_(host), seams_(seams), settings_(std::move(settings)), main_(*this) {}

ClientApp::~ClientApp() = default;

void ClientApp::ShowAlreadyRunning(ClientHost& host) {
  host.ShowMessage(nullptr, std::string(texts::kAlreadyRunning), std::string(texts::kAppTitle),
                   MessageButtons::Ok, MessageIcon::Information);
}

std::string ClientApp::LoginURL() const { return "http://" + state_.WebRoot + kLoginPath; }
std::string ClientApp::HomeURL() const { return "http://" + state_.WebRoot + kHomePath; }

LoginWindow& ClientApp::NewLoginWindow() {
  // Ownership moves into the list before the view is attached; the reference stays valid because
  // the window lives on the heap.
  auto window = std::make_unique<LoginWindow>(*this);
  LoginWindow& login = *window;
  logins_.push_back(std::move(window));
  login.Attach(host_.CreateLoginView(login));
  login.FormCreate();
  currentLogin_ = &login;
  return login;
}

void ClientApp::RunLogin() {
  LoginWindow& login = NewLoginWindow();
  // The login page is requested before the window is shown modally.
  login.View().EwbCore1().Navigate(LoginURL());
  host_.ShowModal(login.View());
}

PopupWindow& ClientApp::NewPopupWindow() {
  auto window = std::make_unique<PopupWindow>(*this);
  PopupWindow& popup = *window;
  popups_.push_back(std::move(window));
  popup.Attach(host_.CreatePopupView(popup));
  popup.FormCreate();
  currentPopup_ = &popup;
  return popup;
}

// The pointers stay valid only until DestroyPopup removes their popup.
std::vector<PopupWindow*> ClientApp::Popups() const {
  std::vector<PopupWindow*> out;
  for (const auto& popup : popups_) {
    out.push_back(popup.get());
  }
  return out;
}

void ClientApp::DestroyPopup(PopupWindow& popup) {
  // The hook entry and the current pointer are cleared before erase_if destroys the window, so
  // neither is left pointing at freed memory.
  hooks_.Remove(popup);
  if (currentPopup_ == &popup) {
    currentPopup_ = nullptr;
  }
  std::erase_if(popups_, [&](const auto& p) { return p.get() == &popup; });
}

void ClientApp::StartUpdaterAndEnd() {
  Environment& env = seams_.environment;
  const std::string updater = UpdaterPath(env);
  // Natively a missing updater is simply not started; on Windows the shell is asked
  // anyway and its answer is not looked at.
  if (env.Style() == PathStyle::Windows || seams_.files.FileExists(updater)) {
    seams_.starter.Start(ProgramStart{updater, {}, "", "", true});
  }
  Terminate();
}

void ClientApp::Terminate() {
  terminateRequested_ = true;
  host_.Terminate();
}

BridgeResult ClientApp::CreateLFT(const std::string& callerAddress, std::span<const BridgeValue> args) {
  if (args.size() != kCreateLFTArgumentCount) {
    return BridgeResult::Error(texts::kBridgeArgumentCount);
  }
  // Only the platform's own pages may write the registry value, message the whiteboard
  // or start a program.
  if (!IsPlatformAddress(callerAddress, state_.WebRoot)) {
    return BridgeResult::Error(texts::kBridgeForeignPage);
  }
  // With no whiteboard found at start the user sees a notice and the page is told the call
  // succeeded.
  if (state_.WhiteboardExe.empty()) {
    host_.ShowMessage(nullptr, std::string(texts::kWhiteboardMissing), std::string(texts::kAppTitle),
                      MessageButtons::Ok, MessageIcon::None);
    return BridgeResult::Ok();
  }
  // Every argument must be text; the first that is not returns an error before anything is
  // written, sent or started.
  std::vector<std::string> fields;
  for (const BridgeValue& arg : args) {
    if (!arg.isText) {
      return BridgeResult::Error(texts::kBridgeNotText);
    }
    fields.push_back(arg.text);
  }
  const std::string text = CourseText(fields);
  const WindowHandle window = FindWhiteboardWindow(seams_.whiteboard);
  // A handle of 0 means no whiteboard window was found, so the program is started instead; a
  // running whiteboard gets the text both in the registry value and in the message, and a send not
  // handled in time is reported to the page.
  if (window != 0) {
    WriteCourseMessage(seams_.registry, text);
    if (!SendCourseMessage(seams_.whiteboard, window, text)) {
      return BridgeResult::Error(texts::kWhiteboardNoAnswer);
    }
    return BridgeResult::Ok();
  }
  // Example: fields "a" and "b" give the argument a&&b&& in the argument list and "a&&b&&" as a
  // quoted Windows command line, started in the program's own folder.
  const std::string argument = CourseArgument(fields);
  seams_.starter.Start(ProgramStart{state_.WhiteboardExe, {argument}, QuoteWindowsArgument(argument),
                                    FolderOf(state_.WhiteboardExe), false});
  return BridgeResult::Ok();
}

BridgeResult ClientApp::ShowHint(std::span<const BridgeValue> args) {
  if (args.size() != kShowHintArgumentCount) {
    return BridgeResult::Error(texts::kBridgeArgumentCount);
  }
  // Any two arguments are accepted; what is not text shows as empty text.
  main_.ShowHint(args[0].isText ? args[0].text : std::string(), args[1].isText ? args[1].text : std::string());
  return BridgeResult::Ok();
}

}  // namespace lf::client
