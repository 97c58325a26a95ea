// Scripted seams, browser and windows for the client core's tests. Every fake appends
// what it was asked to one shared log, so tests can check the order of effects.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/client_app.h"
#include "client/settings_dialog.h"

namespace lf::client::testing {

using Log = std::vector<std::string>;

// Machine reads succeed only for keys in `machine`. User writes are logged before the failure
// check, so a failed write still shows in the log.
class FakeRegistry : public Registry {
 public:
  explicit FakeRegistry(Log& log) : log_(log) {}
  // Machine keys that open, with their InstallPath value (nothing: no value).
  std::map<std::string, std::optional<std::string>> machine;
  std::map<std::string, std::string> user;  // "key|name" -> value
  bool failWrites = false;

  Read ReadMachineString(const std::string& key, const std::string& name) override {
    auto it = machine.find(key);
    if (it == machine.end() || name != "InstallPath") {
      // A missing key reads as not opened. A present key with any name but InstallPath reads as
      // opened with no value.
      return {it != machine.end(), std::nullopt};
    }
    return {true, it->second};
  }
  bool WriteUserString(const std::string& key, const std::string& name, const std::string& value) override {
    log_.push_back("reg " + name + "=" + value);
    if (failWrites) return false;
    user[key + "|" + name] = value;
    return true;
  }
  bool WriteUserDword(const std::string& key, const std::string& name, std::uint32_t value) override {
    log_.push_back("dword " + name + "=" + std::to_string(value));
    if (failWrites) return false;
    // The value is stored as decimal text so that tests can compare strings.
    user[key + "|" + name] = std::to_string(value);
    return true;
  }

 private:
  Log& log_;
};

// Maps each path to its content. Paths in `unreadable` exist but fail to read.
class FakeFiles : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> dirs;
  std::set<std::string> unreadable;
  bool failWrites = false;
  std::vector<std::string> created;

  // Unreadable paths still count as existing.
  bool FileExists(const std::string& p) override { return files.contains(p) || unreadable.contains(p); }
  bool DirectoryExists(const std::string& p) override { return dirs.contains(p); }
  bool CreateDirectory(const std::string& p) override {
    created.push_back(p);
    // Every attempt is recorded; the result is false when the folder was already there.
    return dirs.insert(p).second;
  }
  std::optional<std::string> ReadFile(const std::string& p) override {
    if (unreadable.contains(p) || !files.contains(p)) return std::nullopt;
    // The check above means operator[] inserts nothing here.
    return files[p];
  }
  bool WriteFile(const std::string& p, const std::string& bytes) override {
    if (failWrites) return false;
    files[p] = bytes;
    return true;
  }
};

class FakeEnvironment : public Environment {
 public:
  // This APPDATA value makes the settings path equal World::kSettingsFile.
  std::map<std::string, std::string> vars{{"APPDATA", "C:\\Users\\t\\AppData\\Roaming"}};
  // The updater expected by the update-check tests lies in this program's folder.
  std::string program = "C:\\Program Files\\LFedu\\LFeduApp.exe";
  PathStyle style = PathStyle::Windows;

  std::optional<std::string> Get(const std::string& name) override {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  }
  std::string ProgramPath() override { return program; }
  PathStyle Style() override { return style; }
};

// The timer never fires by itself; each Elapse call stands for one tick.
class FakeTimer : public Timer {
 public:
  FakeTimer(int ms, std::function<void()> fire) : interval(ms), onTimer(std::move(fire)) {}
  void Start() override { enabled = true; }
  void Stop() override { enabled = false; }
  bool Enabled() const override { return enabled; }
  // What the user-interface thread does when the interval has passed.
  void Elapse() {
    // A stopped timer ignores Elapse, which is how tests check that a callback ran only once.
    if (enabled) onTimer();
  }
  int interval;
  std::function<void()> onTimer;
  bool enabled = false;
};

class FakeTimers : public Timers {
 public:
  std::vector<FakeTimer*> made;  // owned by the core
  std::unique_ptr<Timer> CreateTimer(int intervalMs, std::function<void()> onTimer) override {
    auto t = std::make_unique<FakeTimer>(intervalMs, std::move(onTimer));
    // The raw pointer stays valid only while the core keeps the timer it was given.
    made.push_back(t.get());
    return t;
  }
  // Returns the most recently made timer with that interval, or null when there is none.
  FakeTimer* WithInterval(int ms) const {
    FakeTimer* found = nullptr;
    for (FakeTimer* t : made) {
      if (t->interval == ms) found = t;
    }
    return found;
  }
};

class FakeWhiteboard : public WhiteboardChannel {
 public:
  explicit FakeWhiteboard(Log& log) : log_(log) {}
  // A zero handle means no window of the class was found.
  WindowHandle window = 0;
  SendResult result = SendResult::Handled;
  int lastTimeout = 0;

  WindowHandle FindWindowOfClass(const std::string& cls) override {
    log_.push_back("find " + cls);
    return window;
  }
  // The handle and message number are logged in decimal.
  SendResult SendTextMessage(WindowHandle w, unsigned message, const std::string& text, int timeoutMs) override {
    log_.push_back("send " + std::to_string(w) + " " + std::to_string(message) + " " + text);
    lastTimeout = timeoutMs;
    return result;
  }

 private:
  Log& log_;
};

class FakeStarter : public ProgramStarter {
 public:
  explicit FakeStarter(Log& log) : log_(log) {}
  std::vector<ProgramStart> starts;
  void Start(const ProgramStart& s) override {
    log_.push_back("start " + s.file);
    starts.push_back(s);
  }

 private:
  Log& log_;
};

class FakeUpdateCheck : public UpdateCheck {
 public:
  bool answer = false;
  bool raise = false;
  int calls = 0;
  bool NewVersionAvailable() override {
    ++calls;
    // The call is counted before the throw, so a failing engine still counts as one check.
    if (raise) throw std::runtime_error("engine failed");
    return answer;
  }
};

class FakeBrowser : public Browser {
 public:
  FakeBrowser(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  std::string title;
  std::vector<DocumentLink> links;
  bool refuse = false;
  std::vector<std::string> navigations;

  void Navigate(const std::string& url) override {
    log_.push_back(name_ + " navigate " + url);
    navigations.push_back(url);
  }
  void Stop() override { log_.push_back(name_ + " stop"); }
  bool GoBack() override { return History("back"); }
  bool GoForward() override { return History("forward"); }
  bool Refresh() override { return History("refresh"); }
  std::string LocationName() override { return title; }
  std::vector<DocumentLink> DocumentLinks() override { return links; }

 private:
  // Each history call is logged, then succeeds unless `refuse` is set.
  bool History(const char* what) {
    log_.push_back(name_ + " " + what);
    return !refuse;
  }
  Log& log_;
  std::string name_;
};

// What every fake window records.
template <class Base>
class FakeWindow : public Base {
 public:
  // The browser shares the window's name, so its entries read like "main navigate …".
  FakeWindow(Log& log, std::string name) : browser(log, name), log_(log), name_(std::move(name)) {}
  FakeBrowser browser;
  bool visible = false;
  bool closed = false;
  std::string caption;
  std::function<void()> onClose;  // what the program does after a close: FormClose

  Browser& EwbCore1() override { return browser; }
  void Show() override {
    visible = true;
    log_.push_back(name_ + " show");
  }
  void Hide() override {
    visible = false;
    log_.push_back(name_ + " hide");
  }
  // Close logs, marks the window closed and hidden, then runs onClose. For login and popup views
  // that is FormClose, which may end the program.
  void Close() override {
    log_.push_back(name_ + " close");
    closed = true;
    visible = false;
    if (onClose) onClose();
  }
  void SetCaption(const std::string& c) override { caption = c; }
  const std::string& Name() const { return name_; }

 protected:
  Log& log_;
  std::string name_;
};

class FakeLoginView : public FakeWindow<LoginView> {
 public:
  using FakeWindow::FakeWindow;
  std::string titleText;
  void SetTitleText(const std::string& t) override { titleText = t; }
};

class FakeMainView : public FakeWindow<MainView> {
 public:
  using FakeWindow::FakeWindow;
  bool balloon = false;
  std::string hintTitle, hintContent;
  void ShowHintBalloon(const std::string& t, const std::string& c) override {
    balloon = true;
    hintTitle = t;
    hintContent = c;
  }
  void HideHintBalloon() override { balloon = false; }
};

class FakePopupView : public FakeWindow<PopupView> {
 public:
  using FakeWindow::FakeWindow;
  int width = 0, height = 0;  // 0: design size
  std::map<int, std::string> captions, hints;
  // Every item starts enabled, as a freshly shown popup would.
  std::map<int, bool> enabled{{0, true}, {1, true}, {2, true}, {3, true}, {4, true}};
  std::map<int, bool> itemVisible{{0, true}, {1, true}, {2, true}, {3, true}, {4, false}};
  void SetOuterSize(int w, int h) override {
    width = w;
    height = h;
  }
  void SetItemCaption(int i, const std::string& c) override { captions[i] = c; }
  void SetItemHint(int i, const std::string& h) override { hints[i] = h; }
  void SetItemEnabled(int i, bool e) override { enabled[i] = e; }
  void SetItemVisible(int i, bool v) override { itemVisible[i] = v; }
};

class FakeSettingsView : public SettingsView {
 public:
  std::string text;
  bool closed = false;
  std::string WebRootText() override { return text; }
  void SetWebRootText(const std::string& t) override { text = t; }
  void Close() override { closed = true; }
};

// One message box as requested, kept so tests can check the text, caption, buttons, icon and
// owner.
struct Message {
  WindowView* owner;
  std::string text, caption;
  MessageButtons buttons;
  MessageIcon icon;
};

class FakeHost : public ClientHost {
 public:
  explicit FakeHost(Log& log) : log_(log) {}
  std::vector<std::unique_ptr<FakeLoginView>> logins;
  std::vector<std::unique_ptr<FakePopupView>> popups;
  // What the user does while a login window is modal, one script per login (none: the
  // window closes through its close box).
  std::deque<std::function<void(LoginWindow&, FakeLoginView&)>> loginScripts;
  // What the user does in a settings dialog.
  std::function<void(SettingsDialog&, FakeSettingsView&)> settingsScript;
  FakeSettingsView lastSettings;
  std::vector<Message> messages;
  std::deque<MessageResult> answers;
  std::vector<int> shareTabs;
  int terminates = 0;

  LoginView& CreateLoginView(LoginWindow& window) override {
    // Views are named login1, login2 and so on in creation order, and those names appear in the
    // log.
    logins.push_back(std::make_unique<FakeLoginView>(log_, "login" + std::to_string(logins.size() + 1)));
    FakeLoginView& view = *logins.back();
    // The window is captured by reference, so it must outlive its view.
    view.onClose = [&window] { window.FormClose(); };
    // Lets ShowModal hand the owning window to the script.
    windowOf_[&view] = &window;
    return view;
  }
  PopupView& CreatePopupView(PopupWindow& window) override {
    popups.push_back(std::make_unique<FakePopupView>(log_, "popup" + std::to_string(popups.size() + 1)));
    FakePopupView& view = *popups.back();
    view.onClose = [&window] { window.FormClose(); };
    return view;
  }
  // Runs the modal loop synchronously: begin, the script, a close if still open, then end.
  void ShowModal(WindowView& view) override {
    log_.push_back("modal begin");
    for (auto& login : logins) {
      if (login.get() != &view) continue;
      login->visible = true;
      // Each modal login takes the next script in order. When the queue is empty the login just
      // closes.
      if (!loginScripts.empty()) {
        auto script = std::move(loginScripts.front());
        loginScripts.pop_front();
        script(*windowOf_[login.get()], *login);
      }
      // The user closes the window by its close box, which triggers FormClose.
      if (!login->closed) login->Close();  // the user closes the window
    }
    log_.push_back("modal end");
  }
  void RunSettingsDialog(SettingsDialog& dialog) override {
    // Each run gets a fresh view. The dialog fills it in FormCreate, before the log entry records
    // the starting text.
    lastSettings = FakeSettingsView();
    dialog.Attach(lastSettings);
    dialog.FormCreate();
    log_.push_back("settings shown with " + lastSettings.text);
    if (settingsScript) settingsScript(dialog, lastSettings);
  }
  void RunShareWindow(int tab) override { shareTabs.push_back(tab); }
  MessageResult ShowMessage(WindowView* owner, const std::string& text, const std::string& caption,
                            MessageButtons buttons, MessageIcon icon) override {
    log_.push_back("message " + text);
    messages.push_back({owner, text, caption, buttons, icon});
    // With no queued answer, yes/no questions get No and others get Ok.
    if (answers.empty()) return buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
    MessageResult r = answers.front();
    answers.pop_front();
    return r;
  }
  void Terminate() override {
    log_.push_back("terminate");
    ++terminates;
  }

 private:
  Log& log_;
  std::map<FakeLoginView*, LoginWindow*> windowOf_;
};

// One client with every seam scripted.
struct World {
  // The log is declared first so that the members holding a reference to it are built after it.
  Log log;
  FakeRegistry registry{log};
  FakeFiles files;
  FakeEnvironment env;
  FakeTimers timers;
  FakeWhiteboard whiteboard{log};
  FakeStarter starter{log};
  FakeUpdateCheck updateCheck;
  FakeHost host{log};
  FakeMainView mainView{log, "main"};
  // Tests may change these settings before App() first builds the client.
  BuildSettings settings = TestSettings();
  std::unique_ptr<ClientApp> app;

  static BuildSettings TestSettings() {
    BuildSettings s;
    s.DefaultWebRoot = "www.lfedu.example";
    s.DialogDefaultWebRoot = "cloud.lfedu.example";
    s.UpdateURL = "http://update.lfedu.example/lfeduclient/update.inf";
    s.PopupSizePrefix = "http://www.lfedu.example/?dd";
    s.UpdateCheck = true;
    return s;
  }

  // This is APPDATA from FakeEnvironment plus the client's settings folder and file.
  static constexpr const char* kSettingsFile = "C:\\Users\\t\\AppData\\Roaming\\lfeduConfig\\sysparams.ini";

  // Builds the client on first use and attaches the main view, without running the start sequence.
  ClientApp& App() {
    if (!app) {
      app = std::make_unique<ClientApp>(host, Seams{registry, files, env, timers, whiteboard, starter, updateCheck},
                                        settings);
      app->Main().Attach(mainView);
    }
    return *app;
  }
  // Runs the start sequence; the first login signs in at `signedIn` unless empty.
  ClientApp& Start(const std::string& signedIn = "http://www.lfedu.example/home/techer/index") {
    // The script is queued before the start because the first modal login runs inside FormCreate.
    if (!signedIn.empty()) {
      host.loginScripts.push_back([signedIn](LoginWindow& w, FakeLoginView&) { w.EwbCore1NavigateComplete2(signedIn); });
    }
    // FormCreate runs the whole start sequence synchronously, including the modal login.
    App().Main().FormCreate();
    return *app;
  }
};

}  // namespace lf::client::testing
