/*
 * Tells which key-down or key-up messages the accelerator handling skips, and keeps the ordered
 * list of windows in the keyboard hook chain.
 */
#include "client/keyboard.h"

#include <algorithm>

namespace lf::client {

bool IsAcceleratorSkippedKey(unsigned message, std::uintptr_t wParam) {
  if (message != kWmKeyDown && message != kWmKeyUp) {
    return false;
  }
  // Key codes fit in one byte; larger values are rejected before the narrowing cast.
  if (wParam > 255) {
    return false;
  }
  const auto key = static_cast<unsigned>(wParam);
  return key == 8                       // VK_BACK
         || (key >= 37 && key <= 40)    // VK_LEFT .. VK_DOWN
         || (key >= '0' && key <= '9')  // digits
         || (key >= 'D' && key <= 'U') || key == 'W' || key == 'Y' || key == 'Z';
}

void KeyboardHookChain::Install(ClientWindow& window) {
  // Removing first keeps each window in the list once and moves a reinstalled window to the end.
  Remove(window);
  windows_.push_back(&window);
}

void KeyboardHookChain::Remove(ClientWindow& window) { std::erase(windows_, &window); }

}  // namespace lf::client
