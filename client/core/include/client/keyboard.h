// Keyboard forwarding into a window's browser control: which window's handler is in
// force, and which keys never reach the page's accelerator handling.
#pragma once

#include <cstdint>
#include <vector>

namespace lf::client {

class ClientWindow;

inline constexpr unsigned kWmKeyDown = 0x0100;
inline constexpr unsigned kWmKeyUp = 0x0101;

// Whether a message that IsDialogMessage has taken is kept from the in-place active
// object's TranslateAccelerator: key-down and key-up of Backspace, the arrow keys, the
// digits, the letters D to U, W, Y and Z.
bool IsAcceleratorSkippedKey(unsigned message, std::uintptr_t wParam);

// The windows that installed their keyboard-forwarding handler, newest last. Each
// installation puts the window's handler in force; when a window goes away its handler
// leaves the chain and the newest window still in it is in force again.
class KeyboardHookChain {
 public:
  void Install(ClientWindow& window);
  void Remove(ClientWindow& window);
  // The window whose handler is in force; null when none.
  ClientWindow* Current() const { return windows_.empty() ? nullptr : windows_.back(); }

 private:
  std::vector<ClientWindow*> windows_;
};

}  // namespace lf::client
