// A virtual X screen for end-to-end tests of the Linux client: starts Xvfb on a free
// display, lists the top-level windows that programs put on it, closes them the way a
// window manager's close box does, and photographs the whole screen.
//
// No window manager runs on the screen, so a program's top-level windows are the direct
// children of the root window, at the places and sizes the program asked for.
//
// X errors raised on this object's connection while it reads or closes windows (a window
// destroyed between listing and reading it) are recorded and ignored, not fatal: the
// affected window is left out of the answer. Errors of other X connections in the process
// still go to whichever handler was installed before.
#pragma once
#ifndef _WIN32

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display, so that this header need not pull in Xlib's macros

namespace lf::test {

struct TopWindow {
  unsigned long id = 0;
  std::string title;  // UTF-8: _NET_WM_NAME, else WM_NAME; empty when neither is set
  int x = 0;          // the window's own origin in root coordinates
  int y = 0;
  int width = 0;
  int height = 0;
  bool mapped = false;
  int pid = 0;  // _NET_WM_PID, 0 when not set
};

class VirtualScreen {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 1024;
  using Predicate = std::function<bool(const TopWindow&)>;

  // Starts Xvfb (1280x1024x24, no TCP) on a display it picks itself and connects to it.
  // Throws std::runtime_error, with Xvfb's own output, when it cannot start.
  // Xvfb is told to end when the thread that created this object dies, so a crashed
  // test leaves no server behind; create the screen on a thread that outlives it.
  VirtualScreen();
  // Closes the connection and ends Xvfb: SIGTERM, then SIGKILL if it has not exited
  // within a few seconds.
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // ":N", for DISPLAY of the programs under test.
  const std::string& Name() const { return name_; }
  pid_t ServerPid() const { return server_; }
  // This object's own connection to the screen.
  _XDisplay* Connection() const { return display_; }

  // The root window's children, bottom first (X stacking order). Windows that vanish
  // while being read are left out.
  std::vector<TopWindow> TopWindows();
  // Polls TopWindows() every 50 ms until a window satisfies `match`; the lowest such
  // window in stacking order, or nothing when the time is up.
  std::optional<TopWindow> WaitForWindow(const Predicate& match,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Polls until no top-level window has this id (destroyed or reparented), or until no
  // top-level window satisfies `match`; whether that happened in time.
  bool WaitUntilGone(unsigned long id, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool WaitUntilGone(const Predicate& match, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Asks the window to close as a window manager's close box does: a WM_PROTOCOLS client
  // message carrying WM_DELETE_WINDOW. False, and nothing sent, when the window does not
  // list WM_DELETE_WINDOW in its WM_PROTOCOLS or no longer exists.
  bool CloseWindow(unsigned long id);

  // Writes a PNG of the whole screen (ImageMagick's import), creating its folder.
  // Throws std::runtime_error when import fails.
  void Screenshot(const std::filesystem::path& png);

  // How many X errors on this connection were recorded and ignored so far.
  int IgnoredErrors() const { return ignoredErrors_; }

 private:
  class ErrorScope;
  void Stop();

  std::string name_;
  pid_t server_ = -1;
  _XDisplay* display_ = nullptr;
  std::filesystem::path log_;  // Xvfb's output
  int ignoredErrors_ = 0;
  unsigned long netWmName_ = 0;
  unsigned long utf8String_ = 0;
  unsigned long netWmPid_ = 0;
  unsigned long wmProtocols_ = 0;
  unsigned long wmDeleteWindow_ = 0;
};

}  // namespace lf::test

#endif  // _WIN32
