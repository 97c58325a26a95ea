// Shared by the wizard's tests: an engine whose steps answer as scripted, and a window
// that records what the wizard shows and plays the user's actions while messages are
// handled.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/update_engine.h"
#include "updater/update_wizard.h"
#include "updater/wizard_form.h"
#include "updater/wizard_view.h"

namespace lf::updater::test {

// A file entry for the scripted file list.
inline TFileDescription File(const std::string& description, bool hidden = false, bool mandatory = false,
                             bool preselect = true, int size = 100) {
  TFileDescription f;
  f.Description = description;
  f.Hidden = hidden;
  f.Mandatory = mandatory;
  f.Preselect = preselect;
  f.FileSize = size;
  return f;
}

class ScriptedEngine : public TUpdateEngine {
 public:
  // Answers of the steps.
  int startConnection = 0;
  int controlFile = 0;
  int versionCheck = 7;
  int handleActions = 0;
  int fileUpdates = 0;
  std::optional<std::string> whatsNew;
  std::optional<std::string> eula;
  std::vector<TFileDescription> files;
  // Set what the control file's application section would say.
  bool needsRestart = false;
  bool silentRestart = false;
  // Chunks reported per file during GetFileUpdates (the engine asks to cancel after each).
  int chunks = 2;

  // What the wizard called, in order.
  std::vector<std::string> calls;
  // The descriptions of the files GetFileUpdates was given.
  std::vector<std::string> fetched;

  void SetVersionDetails(TDateTime cur, TDateTime next, const std::string& curInfo, const std::string& newInfo,
                         const std::string& description) {
    curVersionDate_ = cur;
    newVersionDate_ = next;
    curVersionInfo_ = curInfo;
    newVersionInfo_ = newInfo;
    updateDescription_ = description;
  }

  bool Called(const std::string& name) const {
    for (const auto& c : calls) {
      if (c == name) return true;
    }
    return false;
  }

  void ReportStatus(int, const std::string&, int, int) override {}
  int StartConnection() override { return Record("StartConnection", startConnection); }
  int StopConnection() override { return Record("StopConnection", 0); }
  int FTPConnect() override { return Record("FTPConnect", 0); }
  int GetControlFile() override { return Record("GetControlFile", controlFile); }
  int DoVersionCheck() override { return Record("DoVersionCheck", versionCheck); }
  int HandleActions() override { return Record("HandleActions", handleActions); }
  std::unique_ptr<TMemoryStream> GetWhatsNewStream() override { return Text("GetWhatsNewStream", whatsNew); }
  std::unique_ptr<TMemoryStream> GetEULAStream() override { return Text("GetEULAStream", eula); }
  int GetFileDetails() override {
    fileList_.Clear();
    for (const auto& f : files) fileList_.Add() = f;
    return Record("GetFileDetails", 0);
  }
  int ProcessFileDetails() override { return Record("ProcessFileDetails", 0); }
  int GetFileUpdates() override {
    calls.push_back("GetFileUpdates");
    appClose_ = needsRestart;
    componentIncluded_ = needsRestart;
    silentRestart_ = silentRestart;
    for (int i = 0; i < fileList_.Count(); ++i) {
      fileList_.ActiveItem = i;
      fetched.push_back(fileList_[i].Description);
      for (int c = 1; c <= chunks; ++c) {
        ReportFileProgress("C:\\app\\file" + std::to_string(i) + ".dll", fileList_[i].FileSize * c / chunks,
                           fileList_[i].FileSize);
        bool cancel = false;
        QueryCancel(cancel);
        if (cancel) {
          cancelled_ = true;
          return 0;
        }
      }
    }
    return fileUpdates;
  }

 private:
  int Record(const std::string& name, int result) {
    calls.push_back(name);
    return result;
  }
  std::unique_ptr<TMemoryStream> Text(const std::string& name, const std::optional<std::string>& text) {
    calls.push_back(name);
    if (!text) return nullptr;
    auto stream = std::make_unique<TMemoryStream>();
    stream->Data = *text;
    return stream;
  }
};

// A window that records what it was told. The user's actions queued in `actions` run
// one per message round (the pause and the progress handler give those rounds).
class ScriptedView : public WizardView {
 public:
  explicit ScriptedView(TUpdateWizardForm& form) : form_(form) {}

  std::vector<std::string> events;      // "page N", "message: ...", "error: ...", "open: ...", "close"
  std::deque<std::function<void()>> actions;
  std::uint32_t tick = 1000;
  int pauses = 0;                       // message rounds that waited (the pauses)
  int pausedMs = 0;
  bool closed = false;
  bool hourglass = false;
  std::optional<WizardControl> focused;

  // ShowModal: activation, then the queued actions until the window closes; a window
  // still open afterwards is closed with its close box.
  void ShowModal() override {
    form_.FormActivate();
    while (!closed && !actions.empty()) RunNextAction();
    if (!closed) (void)form_.FormCloseQuery();
  }
  void CloseWindow() override {
    closed = true;
    events.push_back("close");
  }
  void ControlChanged(WizardControl) override {}
  void PageChanged() override { events.push_back("page " + std::to_string(static_cast<int>(form_.ActivePage()))); }
  void CheckListChanged() override {}
  void Focus(WizardControl control) override { focused = control; }
  void SetHourglass(bool on) override { hourglass = on; }
  void ShowMessage(const std::string& text) override { events.push_back("message: " + text); }
  void ShowError(const std::string& text) override { events.push_back("error: " + text); }
  int TextWidth(WizardControl, const std::string& text) override { return 8 * static_cast<int>(text.size()); }
  void OpenInEditor(const std::string& path) override { events.push_back("open: " + path); }
  std::uint32_t TickCount() override { return tick; }
  void ProcessMessages(int maxWaitMs) override {
    if (maxWaitMs > 0) {
      // Nothing else arrives: the wait runs out.
      ++pauses;
      tick += static_cast<std::uint32_t>(maxWaitMs);
      pausedMs += maxWaitMs;
    }
    if (!actions.empty()) RunNextAction();
  }

  bool Shown(const std::string& event) const {
    for (const auto& e : events) {
      if (e == event) return true;
    }
    return false;
  }

 private:
  void RunNextAction() {
    auto action = std::move(actions.front());
    actions.pop_front();
    action();
  }
  TUpdateWizardForm& form_;
};

inline std::string PageEvent(WizardPage page) { return "page " + std::to_string(static_cast<int>(page)); }

// A wizard window on a scripted engine, with the English texts.
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TUpdateWizard::InitLanguage(form, nullptr);
    form.ShortDateFormat = "yyyy/M/d";
    form.DateSeparator = '-';
    form.TimeSeparator = ':';
    form.AttachView(&view);
    form.SetUpdateEngine(&engine);
  }

  const ControlState& Ctl(WizardControl c) const { return form.Control(c); }
  std::vector<std::string> ItemTexts() const {
    std::vector<std::string> texts;
    for (const auto& item : form.CheckListItems()) texts.push_back(item.text);
    return texts;
  }

  ScriptedEngine engine;
  TUpdateWizardForm form;
  ScriptedView view{form};
};

}  // namespace lf::updater::test
