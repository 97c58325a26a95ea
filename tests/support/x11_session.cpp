/*
 * Runs Xvfb as a child process, learns its display number over a pipe, connects to it, and serves
 * tests by reading the root window's children, sending them close requests and photographing the
 * screen with ImageMagick's import. Spawn and WaitForExit start and reap every child;
 * ReadDisplayNumber turns Xvfb's pipe output into the ":N" name. Reads and closes run inside an
 * ErrorScope, which holds a process-wide mutex while it swaps in RecordError as Xlib's single
 * error handler and counts errors for this connection alone. The constructor must name the display
 * before connecting, and Stop closes the connection before ending the server.
 */
#include "x11_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace lf::test {
namespace {

using Clock = std::chrono::steady_clock;
// Shared by the connect retry in the constructor and by the WaitForWindow and WaitUntilGone
// polling loops.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// ---- Child processes --------------------------------------------------------------

// The program's full path from PATH, or nothing.
std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // Without PATH this fixed list is searched.
  std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry, as in "a::b", stands for the current directory.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    // The first executable match wins, so PATH order decides which program runs.
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::filesystem::path TempLogPath(const char* what) {
  // The pid plus a per-process counter keeps names apart within one process and across parallel
  // test processes, e.g. "lf-xvfb-1234-1.log" then "lf-import-1234-2.log".
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         (std::string("lf-") + what + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".log");
}

int OpenLog(const std::filesystem::path& log) {
  // O_CLOEXEC means the log reaches a child only through Spawn's dup2 onto 1 and 2; O_TRUNC
  // empties a leftover file that has the same name.
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + log.string());
  return fd;
}

// The last part of a log file, for error messages.
std::string LogTail(const std::filesystem::path& log) {
  std::ifstream in(log, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::size_t kKeep = 2000;
  // A 5000-byte log becomes "..." followed by its last 2000 bytes.
  if (text.size() > kKeep) text = "..." + text.substr(text.size() - kKeep);
  return text.empty() ? "(no output)" : text;
}

// Starts `program` with `args`: standard input from /dev/null, standard output and error
// into `out`, and `passFd` (when not -1) as descriptor 3. No other descriptor of this
// process reaches the child, so it holds no pipe of ours (or of a test runner's) open.
// With `dieWithParent`, the kernel sends the child SIGTERM when the calling thread ends.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int out, int passFd,
            bool dieWithParent) {
  // argv and /dev/null are prepared before fork because the child may not allocate memory or build
  // strings.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull < 0) throw std::system_error(errno, std::generic_category(), "cannot open /dev/null");
  // Taken before fork so the child can tell whether this process died before PR_SET_PDEATHSIG took
  // hold.
  const pid_t parent = getpid();

  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls from here to exec: the parent may have other threads.
    if (dieWithParent) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent is already gone, the child has been reparented, would never get the signal,
      // and so exits at once.
      if (getppid() != parent) _exit(127);
    }
    // dup2 clears close-on-exec on the new descriptors, so 0, 1 and 2 survive execv.
    if (dup2(devNull, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
    int firstToClose = 3;
    if (passFd >= 0) {
      if (passFd == 3) {
        // dup2(3, 3) would change nothing and leave close-on-exec set, so the flag is cleared
        // directly.
        if (fcntl(3, F_SETFD, 0) < 0) _exit(127);
      } else if (dup2(passFd, 3) < 0) {
        _exit(127);
      }
      firstToClose = 4;
    }
    // Where close_range fails, each descriptor below 4096 is closed one by one.
    if (close_range(static_cast<unsigned>(firstToClose), ~0U, 0) != 0) {
      for (int fd = firstToClose; fd < 4096; ++fd) close(fd);
    }
    execv(program.c_str(), argv.data());
    // A failed exec shows up to the parent as "exit code 127".
    _exit(127);
  }
  // Saved before close can overwrite errno.
  const int forkError = errno;
  close(devNull);
  if (child < 0) throw std::system_error(forkError, std::generic_category(), "cannot start " + program);
  return child;
}

// Waits up to `limit` for the child to exit; its wait status, or nothing if it still runs.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    // WNOHANG with a 10 ms sleep lets the deadline hold; a reaped status is returned only once.
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) return 0;  // not our child any more: nothing to wait for
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Reads the display number Xvfb writes to its -displayfd pipe ("N\n"); an error text on
// failure.
std::string ReadDisplayNumber(int fd, std::string& number, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The limit is given in whole seconds, so 30000 ms reads "30 s".
    if (left.count() <= 0) return "it named no display within " + std::to_string(limit.count() / 1000) + " s";
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll timeout loops back to the deadline check above.
    if (ready <= 0) continue;
    char buffer[32];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return "it closed its display pipe";
    // Digits build up across reads, so "1" followed by "2\n" gives "12"; an empty return means
    // success.
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c == '\n') return number.empty() ? "it named an empty display" : std::string();
      if (c < '0' || c > '9') return "it named a display that is not a number";
      number.push_back(c);
    }
  }
}

// ---- X errors ---------------------------------------------------------------------

// Xlib has one error handler per process. While an ErrorScope is open, errors on the
// scope's connection are counted and ignored; errors on any other connection go to the
// handler that was there before.
std::mutex g_errorMutex;
Display* g_errorDisplay = nullptr;
XErrorHandler g_previousHandler = nullptr;
int g_errorCount = 0;

int RecordError(Display* display, XErrorEvent* error) {
  // Returning 0 keeps the error from reaching Xlib's default handler, which ends the process.
  if (display == g_errorDisplay) {
    ++g_errorCount;
    return 0;
  }
  return g_previousHandler ? g_previousHandler(display, error) : 0;
}

// ---- Properties -------------------------------------------------------------------

struct Property {
  Atom type = 0;
  int format = 0;
  std::string bytes;  // format 8: the bytes; format 32: the items as longs
};

std::optional<Property> ReadProperty(Display* display, Window window, Atom name, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units: up to 65536 of them, or 256 KiB, is read.
  if (XGetWindowProperty(display, window, name, 0, 1L << 16, False, type, &actualType, &format, &items, &after,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<Property> result;
  // When the requested type does not match, Xlib returns the actual type but no items, so nothing
  // is returned.
  if (data && actualType != None && (type == AnyPropertyType || actualType == type)) {
    // Xlib hands back format-32 items as longs and format-16 items as shorts, so on LP64 one
    // CARDINAL is 8 bytes.
    const std::size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
    result = Property{actualType, format, std::string(reinterpret_cast<const char*>(data), items * unit)};
  }
  if (data) XFree(data);
  return result;
}

std::string Latin1ToUtf8(const std::string& text) {
  std::string utf8;
  for (const unsigned char c : text) {
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else {
      // Latin-1 0xE9 gives 0xC0|3 = 0xC3 and then 0x80|0x29 = 0xA9, which is UTF-8 "é".
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return utf8;
}

// WM_NAME in UTF-8: STRING is Latin-1, UTF8_STRING is taken as it is, and anything else
// (COMPOUND_TEXT) goes through Xlib's converter.
std::string WmName(Display* display, Window window, Atom utf8String) {
  const auto name = ReadProperty(display, window, XA_WM_NAME, AnyPropertyType);
  if (!name || name->format != 8) return {};
  if (name->type == XA_STRING) return Latin1ToUtf8(name->bytes);
  if (name->type == utf8String) return name->bytes;
  XTextProperty text{};
  text.value = reinterpret_cast<unsigned char*>(const_cast<char*>(name->bytes.data()));
  text.encoding = name->type;
  text.format = 8;
  text.nitems = name->bytes.size();
  char** list = nullptr;
  int count = 0;
  // If conversion fails, the raw bytes are returned instead of an empty title.
  if (Xutf8TextPropertyToTextList(display, &text, &list, &count) < Success || !list) return name->bytes;
  std::string joined;
  // Segments separated by NUL are joined with nothing in between.
  for (int i = 0; i < count; ++i) joined += list[i];
  XFreeStringList(list);
  return joined;
}

}  // namespace

class VirtualScreen::ErrorScope {
 public:
  // lock_ is built in the initializer list, so the mutex is held before any global changes, and it
  // is released only after the destructor body has run.
  explicit ErrorScope(VirtualScreen& screen) : screen_(screen), lock_(g_errorMutex) {
    // Errors of earlier requests belong to whoever made them, not to this scope.
    XSync(screen_.display_, False);
    // The old handler is kept so it can be put back, and so RecordError can pass errors from other
    // connections on to it.
    g_previousHandler = XSetErrorHandler(RecordError);
    g_errorDisplay = screen_.display_;
    g_errorCount = 0;
  }
  ~ErrorScope() {
    // Brings in the errors of requests made in this scope while RecordError still handles them;
    // otherwise they would reach the previous handler.
    XSync(screen_.display_, False);
    screen_.ignoredErrors_ += g_errorCount;
    XSetErrorHandler(g_previousHandler);
    g_errorDisplay = nullptr;
    g_previousHandler = nullptr;
  }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;

  // Errors received so far; round-trip requests have had theirs by the time they return.
  int Count() const { return g_errorCount; }

 private:
  VirtualScreen& screen_;
  std::lock_guard<std::mutex> lock_;
};

VirtualScreen::VirtualScreen() {
  const auto xvfb = FindOnPath("Xvfb");
  if (!xvfb) throw std::runtime_error("cannot start Xvfb: it is not on PATH (Debian package xvfb)");

  // The write end goes to Xvfb as descriptor 3, which is the number given to -displayfd.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  log_ = TempLogPath("xvfb");
  int out = -1;
  try {
    out = OpenLog(log_);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    server_ = Spawn(*xvfb, {"-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp"}, out, pipeFds[1], true);
  } catch (...) {
    if (out >= 0) close(out);
    close(pipeFds[0]);
    close(pipeFds[1]);
    // If Spawn failed, server_ is still -1 and Stop only removes the log.
    Stop();
    throw;
  }
  close(out);
  // Closing this process's write end lets a dying Xvfb show up as end of file in
  // ReadDisplayNumber.
  close(pipeFds[1]);

  std::string number;
  std::string failure = ReadDisplayNumber(pipeFds[0], number, std::chrono::seconds(30));
  close(pipeFds[0]);
  if (!failure.empty()) {
    if (const auto status = WaitForExit(server_, std::chrono::seconds(2))) {
      failure = "it ended with " + DescribeStatus(*status);
      // The child has already been reaped, so Stop must not signal that pid.
      server_ = -1;
    }
    const std::string output = LogTail(log_);
    Stop();
    throw std::runtime_error("Xvfb did not start: " + failure + "; its output:\n" + output);
  }
  name_ = ":" + number;

  // The server accepts connections once it has named its display; a few tries cover a
  // slow start all the same.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!(display_ = XOpenDisplay(name_.c_str())) && Clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
  }
  if (!display_) {
    const std::string output = LogTail(log_);
    Stop();
    throw std::runtime_error("cannot connect to Xvfb on " + name_ + "; its output:\n" + output);
  }
  // Atoms are interned once for this connection; False creates any that do not yet exist.
  netWmName_ = XInternAtom(display_, "_NET_WM_NAME", False);
  utf8String_ = XInternAtom(display_, "UTF8_STRING", False);
  netWmPid_ = XInternAtom(display_, "_NET_WM_PID", False);
  wmProtocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  wmDeleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
}

VirtualScreen::~VirtualScreen() { Stop(); }

void VirtualScreen::Stop() {
  // The connection is closed first so that Xlib does not see it drop when the server dies.
  if (display_) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
  // SIGTERM gets 5 s; after SIGKILL the child is waited on for up to 5 s more.
  if (server_ > 0) {
    kill(server_, SIGTERM);
    if (!WaitForExit(server_, std::chrono::seconds(5))) {
      kill(server_, SIGKILL);
      WaitForExit(server_, std::chrono::seconds(5));
    }
    server_ = -1;
  }
  if (!log_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
  }
}

std::vector<TopWindow> VirtualScreen::TopWindows() {
  ErrorScope errors(*this);
  const Window root = DefaultRootWindow(display_);
  Window rootReturn = 0;
  Window parentReturn = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<TopWindow> windows;
  // XQueryTree lists the children bottom to top, which gives the order of the result.
  if (!XQueryTree(display_, root, &rootReturn, &parentReturn, &children, &count)) return windows;
  for (unsigned int i = 0; i < count; ++i) {
    const Window id = children[i];
    // Errors are counted for each window, so one window's BadWindow drops only that window.
    const int errorsBefore = errors.Count();
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, id, &attributes)) continue;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, id, root, 0, 0, &x, &y, &child)) continue;

    TopWindow window;
    window.id = id;
    window.x = x;
    window.y = y;
    window.width = attributes.width;
    window.height = attributes.height;
    // Any state other than IsUnmapped, viewable or not, counts as mapped.
    window.mapped = attributes.map_state != IsUnmapped;
    // _NET_WM_NAME counts only with type UTF8_STRING; otherwise WM_NAME is used.
    if (const auto title = ReadProperty(display_, id, netWmName_, utf8String_); title && title->format == 8) {
      window.title = title->bytes;
    } else {
      window.title = WmName(display_, id, utf8String_);
    }
    if (const auto pid = ReadProperty(display_, id, netWmPid_, XA_CARDINAL);
        pid && pid->format == 32 && pid->bytes.size() >= sizeof(long)) {
      long value = 0;
      // The first format-32 item is stored as a long, so one long is copied out.
      std::memcpy(&value, pid->bytes.data(), sizeof value);
      window.pid = static_cast<int>(value);
    }
    // A window destroyed part-way through has answers that cannot be trusted: leave it out.
    if (errors.Count() != errorsBefore) continue;
    windows.push_back(std::move(window));
  }
  if (children) XFree(children);
  return windows;
}

std::optional<TopWindow> VirtualScreen::WaitForWindow(const Predicate& match, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The list is bottom first, so the lowest matching window is returned.
    for (TopWindow& window : TopWindows()) {
      if (match(window)) return std::move(window);
    }
    // The deadline is checked after a full scan, so a timeout of 0 still scans once.
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool VirtualScreen::WaitUntilGone(unsigned long id, std::chrono::milliseconds timeout) {
  return WaitUntilGone([id](const TopWindow& window) { return window.id == id; }, timeout);
}

bool VirtualScreen::WaitUntilGone(const Predicate& match, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    bool present = false;
    for (const TopWindow& window : TopWindows()) {
      if (match(window)) {
        present = true;
        break;
      }
    }
    // This is true as soon as one scan finds no match, even on the first scan.
    if (!present) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool VirtualScreen::CloseWindow(unsigned long id) {
  ErrorScope errors(*this);
  Atom* protocols = nullptr;
  int count = 0;
  bool listed = false;
  if (XGetWMProtocols(display_, id, &protocols, &count)) {
    // XGetWMProtocols raises BadWindow for a destroyed window, which this scope counts.
    for (int i = 0; i < count; ++i) listed = listed || protocols[i] == wmDeleteWindow_;
  }
  if (protocols) XFree(protocols);
  // A counted error means the window is gone, so nothing is sent.
  if (!listed || errors.Count() != 0) return false;

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = wmProtocols_;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(wmDeleteWindow_);
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask with propagate False delivers the event to the client that created the
  // window.
  XSendEvent(display_, id, False, NoEventMask, &event);
  // The sync lets a BadWindow from the send arrive inside this scope, where Count sees it.
  XSync(display_, False);
  return errors.Count() == 0;
}

void VirtualScreen::Screenshot(const std::filesystem::path& png) {
  // create_directories throws std::filesystem::error on failure, before import is looked up.
  if (png.has_parent_path()) std::filesystem::create_directories(png.parent_path());
  const auto import = FindOnPath("import");
  if (!import) throw std::runtime_error("cannot take a screenshot: import is not on PATH (Debian package imagemagick)");
  // Everything this connection asked for is drawn before the picture is taken.
  XSync(display_, False);

  const auto log = TempLogPath("import");
  const int out = OpenLog(log);
  pid_t child = -1;
  try {
    // passFd -1 hands import only stdin, stdout and stderr; with dieWithParent false no death
    // signal is set for it.
    child = Spawn(*import, {"-display", name_, "-window", "root", png.string()}, out, -1, false);
  } catch (...) {
    close(out);
    std::filesystem::remove(log);
    throw;
  }
  close(out);
  std::optional<int> status = WaitForExit(child, std::chrono::seconds(60));
  std::string failure;
  if (!status) {
    // The child is killed and then reaped so it does not stay a zombie.
    kill(child, SIGKILL);
    WaitForExit(child, std::chrono::seconds(5));
    failure = "it did not finish within 60 s";
  } else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    failure = "it ended with " + DescribeStatus(*status);
  } else if (std::error_code ec; std::filesystem::file_size(png, ec) == 0 || ec) {
    failure = "it wrote no file";
  }
  // The tail is read only on failure, and before the log is removed.
  const std::string output = failure.empty() ? std::string() : LogTail(log);
  std::error_code ignored;
  std::filesystem::remove(log, ignored);
  if (!failure.empty()) {
    throw std::runtime_error("screenshot " + png.string() + " of " + name_ + " failed: " + failure +
                             "; import's output:\n" + output);
  }
}

}  // namespace lf::test
