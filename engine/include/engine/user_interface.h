// Everything the update engine shows a person goes through this interface. Each platform
// has a default (message boxes and dialogs on Windows, the console natively); hosts and
// tests put their own in its place.
#pragma once

#include <functional>
#include <string>

namespace lf {

// The labels of the what's-new and licence dialogs, as the control file gives them.
struct TextDialogLabels {
  std::string caption;
  std::string okButton;
  std::string cancelButton;  // what's new: the refusing button
  std::string accept;        // licence: the accepting choice
  std::string notAccept;     // licence: the refusing choice
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A modal error box with one OK button.
  virtual void ShowError(const std::string& text) = 0;
  // An information box with an OK button.
  virtual void ShowInformation(const std::string& text) = 0;
  // A box with Yes and No; true for Yes. `confirmation` picks the question icon, an
  // information box otherwise.
  virtual bool AskYesNo(const std::string& text, bool confirmation) = 0;

  // The what's-new dialog: true when accepted.
  virtual bool ShowWhatsNewDialog(const TextDialogLabels& labels, const std::string& content, bool rtf) = 0;
  // The licence dialog: true when the accepting choice was selected at closing.
  virtual bool ShowEulaDialog(const TextDialogLabels& labels, const std::string& content, bool rtf) = 0;
  // The credentials prompt, both boxes empty at first: true with the two values on OK.
  virtual bool PromptCredentials(const std::string& caption, std::string& user, std::string& password) = 0;
  // A modal HTML dialog showing the page at url; raises when it cannot be shown.
  virtual void ShowHtmlDialog(const std::string& url) = 0;

  // The progress window of a whole update: created, shown and hidden around each
  // download, updated after every chunk, destroyed at the end.
  virtual void CreateProgressWindow() {}
  virtual void ShowProgressWindow(bool /*visible*/) {}
  virtual void SetProgress(const std::string& /*label*/, int /*pos*/, int /*size*/) {}
  virtual void DestroyProgressWindow() {}

  // A small window with the system's file-copy animation, `caption` as its title and
  // `message` below the animation, shown while a helper program runs.
  virtual void ShowBusyWindow(const std::string& /*caption*/, const std::string& /*message*/) {}
  virtual void HideBusyWindow() {}

  // Asks the application to end once control returns to its message loop.
  virtual void TerminateApplication() {}
  // Lets the program handle its pending window messages during long work.
  virtual void ProcessMessages() {}
  // Runs work on the program's main (user-interface) thread and waits for it; used
  // when a threaded update ends.
  virtual void RunOnMainThread(const std::function<void()>& work) { work(); }
};

// The platform's default user interface (one per process).
UserInterface& DefaultUserInterface();

}  // namespace lf
