// Everything the update engine shows a person goes through this interface. Each platform
// has a default (message boxes and dialogs on Windows, the console natively); hosts and
// tests put their own in its place.
#pragma once

#include <string>

namespace lf {

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A modal error box with one OK button.
  virtual void ShowError(const std::string& text) = 0;
  // Lets the program handle its pending window messages during long work.
  virtual void ProcessMessages() {}
};

// The platform's default user interface (one per process).
UserInterface& DefaultUserInterface();

}  // namespace lf
