// The virtual screen against windows this test makes itself on a second connection.
#include "x11_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace lf::test {
namespace {

using namespace std::chrono_literals;

struct CloseDisplay {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using Connection = std::unique_ptr<Display, CloseDisplay>;

Connection Connect(const VirtualScreen& screen) {
  Connection display(XOpenDisplay(screen.Name().c_str()));
  if (!display) throw std::runtime_error("cannot connect to " + screen.Name());
  return display;
}

void SetUtf8Property(Display* display, Window window, const char* name, const std::string& value) {
  XChangeProperty(display, window, XInternAtom(display, name, False), XInternAtom(display, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

void SetLatin1Name(Display* display, Window window, const std::string& latin1) {
  XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
}

TEST(VirtualScreen, ListsReadsAndClosesTopLevelWindows) {
  VirtualScreen screen;
  EXPECT_THAT(screen.Name(), testing::MatchesRegex(":[0-9]+"));
  const Connection client = Connect(screen);
  Display* d = client.get();
  const Window root = DefaultRootWindow(d);
  const Atom wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom wmDeleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);

  // A: a UTF-8 title that WM_NAME must not override, its pid, and the close protocol.
  const std::string title = "岚峰教学云平台 – 测试窗口";
  const Window a = XCreateSimpleWindow(d, root, 10, 20, 300, 200, 0, 0, 0);
  XStoreName(d, a, "plain WM_NAME");
  SetUtf8Property(d, a, "_NET_WM_NAME", title);
  const long pid = getpid();
  XChangeProperty(d, a, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSetWMProtocols(d, a, &wmDeleteWindow, 1);
  XMapWindow(d, a);
  // B, above A: only a Latin-1 WM_NAME, never mapped, no close protocol.
  const Window b = XCreateSimpleWindow(d, root, 400, 300, 120, 80, 0, 0, 0);
  SetLatin1Name(d, b, "Caf\xE9");
  XSync(d, False);

  const auto found = screen.WaitForWindow([&](const TopWindow& w) { return w.title == title; }, 5s);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, a);
  EXPECT_EQ(found->x, 10);
  EXPECT_EQ(found->y, 20);
  EXPECT_EQ(found->width, 300);
  EXPECT_EQ(found->height, 200);
  EXPECT_TRUE(found->mapped);
  EXPECT_EQ(found->pid, getpid());

  const auto windows = screen.TopWindows();
  const auto posA = std::find_if(windows.begin(), windows.end(), [&](const TopWindow& w) { return w.id == a; });
  const auto posB = std::find_if(windows.begin(), windows.end(), [&](const TopWindow& w) { return w.id == b; });
  ASSERT_NE(posA, windows.end());
  ASSERT_NE(posB, windows.end());
  EXPECT_LT(posA - windows.begin(), posB - windows.begin()) << "bottom first";
  EXPECT_EQ(posB->title, "Caf\xC3\xA9");
  EXPECT_FALSE(posB->mapped);
  EXPECT_EQ(posB->pid, 0);
  EXPECT_FALSE(screen.WaitForWindow([](const TopWindow& w) { return w.title == "none such"; }, 200ms));

  // Closing: refused without WM_DELETE_WINDOW, delivered to the owner's connection with it.
  EXPECT_FALSE(screen.CloseWindow(b));
  ASSERT_TRUE(screen.CloseWindow(a));
  XEvent event{};
  bool received = false;
  for (int i = 0; i < 100 && !received; ++i) {
    received = XCheckTypedWindowEvent(d, a, ClientMessage, &event);
    if (!received) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(received);
  EXPECT_EQ(event.xclient.message_type, wmProtocols);
  EXPECT_EQ(event.xclient.format, 32);
  EXPECT_EQ(static_cast<Atom>(event.xclient.data.l[0]), wmDeleteWindow);

  XDestroyWindow(d, a);
  XSync(d, False);
  EXPECT_TRUE(screen.WaitUntilGone(a, 5s));
  EXPECT_FALSE(screen.WaitUntilGone(b, 200ms));
  // The X error of a window that no longer exists is ignored, not fatal.
  EXPECT_FALSE(screen.CloseWindow(a));
  EXPECT_GT(screen.IgnoredErrors(), 0);

  // Windows destroyed while the list is being read: their X errors never abort the
  // program, and every window listed is one of the real ones.
  std::atomic<bool> churning = true;
  std::thread churn([&] {
    for (int round = 0; round < 200; ++round) {
      Window batch[20];
      for (Window& w : batch) {
        w = XCreateSimpleWindow(d, root, 0, 0, 50, 50, 0, 0, 0);
        SetUtf8Property(d, w, "_NET_WM_NAME", "churn");
        XMapWindow(d, w);
      }
      XSync(d, False);
      for (const Window w : batch) XDestroyWindow(d, w);
      XSync(d, False);
    }
    churning = false;
  });
  int reads = 0;
  while (churning) {
    for (const TopWindow& w : screen.TopWindows()) {
      if (w.id != b) {
        EXPECT_EQ(w.width, 50);
        EXPECT_EQ(w.height, 50);
      }
    }
    ++reads;
  }
  churn.join();
  EXPECT_GT(reads, 0); std::printf("reads %d errors %d\n", reads, screen.IgnoredErrors());
  ASSERT_EQ(screen.TopWindows().size(), 1u);
  EXPECT_EQ(screen.TopWindows()[0].id, b);
}

TEST(VirtualScreen, ScreenshotWritesAPngOfTheWholeScreen) {
  VirtualScreen screen;
  const auto dir = std::filesystem::temp_directory_path() / ("lf-x11-test-" + std::to_string(getpid()));
  const auto png = dir / "nested" / "screen.png";
  screen.Screenshot(png);

  std::ifstream in(png, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  ASSERT_TRUE(in) << png;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 12, 4), "IHDR");
  const auto big32 = [&](int at) {
    return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 | std::uint32_t{header[at + 2]} << 8 |
           std::uint32_t{header[at + 3]};
  };
  EXPECT_EQ(big32(16), 1280u);
  EXPECT_EQ(big32(20), 1024u);

  // A folder where the file should go: import cannot write it, and that is an error.
  EXPECT_THROW(screen.Screenshot(dir / "nested"), std::runtime_error);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lf::test
