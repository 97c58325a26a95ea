// The program-wide client state and the base every client window shares.
#pragma once

#include <string>

namespace lf::client {

struct ClientState {
  std::string WebRoot;        // platform address: host, optional port or path prefix, no scheme
  std::string WhiteboardExe;  // full path of the whiteboard program, or empty
  bool LoginDone = false;     // the current login window reached a signed-in page
};

// Platform addresses: "http://" + WebRoot + path, joined as they are.
inline constexpr const char* kLoginPath = "/site/login";
inline constexpr const char* kHomePath = "/home/techer/default";
// Address markers: a signed-in page, a signed-out page.
inline constexpr const char* kSignedInMarkers[] = {"techer", "student"};
inline constexpr const char* kSignedOutMarker = "site/login";

class WindowView;

// A client window's core: its view, for the keyboard handler in force.
class ClientWindow {
 public:
  virtual ~ClientWindow() = default;
  virtual WindowView& View() = 0;
};

}  // namespace lf::client
