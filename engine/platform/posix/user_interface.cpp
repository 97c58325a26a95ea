// The engine's default user interface without windows: texts go to the console and
// nobody is there to answer, so questions get "No" and the licence is not accepted.
// Hosts that can ask a person (updatectl, tests) put their own interface in its place.
#include <cstdio>
#include <stdexcept>

#include "engine/user_interface.h"

namespace lf {
namespace {

class ConsoleUserInterface final : public UserInterface {
 public:
  void ShowError(const std::string& text) override { Say(text); }
  void ShowInformation(const std::string& text) override { Say(text); }
  bool AskYesNo(const std::string& text, bool) override {
    Say(text + " [no]");
    return false;
  }
  bool ShowWhatsNewDialog(const TextDialogLabels&, const std::string& content, bool) override {
    Say(content);
    return true;
  }
  bool ShowEulaDialog(const TextDialogLabels&, const std::string& content, bool) override {
    Say(content);
    return false;
  }
  bool PromptCredentials(const std::string&, std::string&, std::string&) override { return false; }
  void ShowHtmlDialog(const std::string& url) override {
    throw std::runtime_error("No HTML dialog can be shown here: " + url);
  }

 private:
  static void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
};

}  // namespace

UserInterface& DefaultUserInterface() {
  static ConsoleUserInterface ui;
  return ui;
}

}  // namespace lf
