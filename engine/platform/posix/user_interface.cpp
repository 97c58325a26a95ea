// The engine's default user interface without windows: messages go to the console.
#include <cstdio>

#include "engine/user_interface.h"

namespace lf {
namespace {

class ConsoleUserInterface final : public UserInterface {
 public:
  void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

}  // namespace

UserInterface& DefaultUserInterface() {
  static ConsoleUserInterface ui;
  return ui;
}

}  // namespace lf
