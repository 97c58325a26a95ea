// A user interface for tests: records what the engine shows and answers as scripted.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/user_interface.h"

namespace lf::test {

class ScriptedUi : public UserInterface {
 public:
  // Answers.
  bool yes = true;
  bool acceptWhatsNew = true;
  bool acceptEula = true;
  // Credentials handed out by the prompt, one pair per prompt; none left means Cancel.
  std::vector<std::pair<std::string, std::string>> credentials;
  bool htmlDialogFails = false;

  // What was shown, in order: "error: ...", "info: ...", "ask: ...", "whatsnew: ...",
  // "eula: ...", "credentials: caption", "html: url", "terminate".
  std::vector<std::string> shown;
  TextDialogLabels lastLabels;
  int progressUpdates = 0;

  void ShowError(const std::string& text) override { shown.push_back("error: " + text); }
  void ShowInformation(const std::string& text) override { shown.push_back("info: " + text); }
  bool AskYesNo(const std::string& text, bool) override {
    shown.push_back("ask: " + text);
    return yes;
  }
  bool ShowWhatsNewDialog(const TextDialogLabels& labels, const std::string& content, bool rtf) override {
    lastLabels = labels;
    shown.push_back(std::string(rtf ? "whatsnew(rtf): " : "whatsnew: ") + content);
    return acceptWhatsNew;
  }
  bool ShowEulaDialog(const TextDialogLabels& labels, const std::string& content, bool rtf) override {
    lastLabels = labels;
    shown.push_back(std::string(rtf ? "eula(rtf): " : "eula: ") + content);
    return acceptEula;
  }
  bool PromptCredentials(const std::string& caption, std::string& user, std::string& password) override {
    shown.push_back("credentials: " + caption);
    if (credentials.empty()) return false;
    user = credentials.front().first;
    password = credentials.front().second;
    credentials.erase(credentials.begin());
    return true;
  }
  void ShowHtmlDialog(const std::string& url) override {
    shown.push_back("html: " + url);
    if (htmlDialogFails) throw std::runtime_error("HTML dialog failed");
  }
  void SetProgress(const std::string&, int, int) override { ++progressUpdates; }
  void TerminateApplication() override { shown.push_back("terminate"); }
};

}  // namespace lf::test
