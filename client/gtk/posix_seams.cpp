/*
 * Implements the Linux seams with POSIX calls and GLib: file tests, reads and replace-by-rename
 * writes, environment lookups, main-loop timers and detached program starts. The classes share no
 * state. A GLibTimer's callback runs only while something iterates the default GLib main context,
 * whether that is the main loop or a modal loop, so its handler can itself start a nested loop.
 */
#include "posix_seams.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lf::client::gtk {

bool PosixFileSystem::FileExists(const std::string& path) {
  struct stat st{};
  // stat follows symbolic links, so a link to a regular file counts as a file, while a missing
  // path or a directory gives false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixFileSystem::DirectoryExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir fails on a path that already exists, so false here does not by itself mean the directory
// is missing; the 0700 mode is further narrowed by the process umask.
bool PosixFileSystem::CreateDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

std::optional<std::string> PosixFileSystem::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Only a hard stream error counts as failure; an empty file gives an empty string, not nullopt.
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

bool PosixFileSystem::WriteFile(const std::string& path, const std::string& bytes) {
  // For "a.json" the bytes go to "a.json.new", which replaces "a.json" only after a full write and
  // fsync.
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A zero or failed write ends the loop, leaving done short of the size, so written below
    // becomes false.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool written = done == bytes.size() && ::fsync(fd) == 0;
  // close is evaluated first, so the descriptor is closed on every path before the rename is
  // tried; any failure removes the temporary file.
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> PosixEnvironment::Get(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A variable set to an empty value yields an empty string, not nullopt.
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string PosixEnvironment::ProgramPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink adds no terminator, so the length it returns builds the string; failure gives an
  // empty path.
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

namespace {

class GLibTimer final : public Timer {
 public:
  GLibTimer(int intervalMs, std::function<void()> onTimer)
      : interval_(static_cast<guint>(intervalMs)), onTimer_(std::move(onTimer)) {}
  // Removing the source here keeps GLib from calling Fire with a pointer to a destroyed timer.
  ~GLibTimer() override { Stop(); }
  GLibTimer(const GLibTimer&) = delete;
  GLibTimer& operator=(const GLibTimer&) = delete;

  void Start() override {
    // Starting a running timer does nothing, so its period is not restarted.
    if (source_ == 0) source_ = g_timeout_add(interval_, &GLibTimer::Fire, this);
  }
  void Stop() override {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
  }
  bool Enabled() const override { return source_ != 0; }

 private:
  static gboolean Fire(gpointer data) {
    auto* self = static_cast<GLibTimer*>(data);
    // The id is saved because the handler may call Stop, or Stop then Start, which replaces
    // source_ with a new source.
    const guint firing = self->source_;
    self->onTimer_();  // may stop the timer, or run a modal loop
    // Keep the source only when the handler left this very source running.
    if (self->source_ != firing) return G_SOURCE_REMOVE;
    return G_SOURCE_CONTINUE;
  }

  guint interval_;
  std::function<void()> onTimer_;
  guint source_ = 0;
};

}  // namespace

std::unique_ptr<Timer> GLibTimers::CreateTimer(int intervalMs, std::function<void()> onTimer) {
  return std::make_unique<GLibTimer>(intervalMs, std::move(onTimer));
}

void SpawnProgramStarter::Start(const ProgramStart& start) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(start.file.c_str()));
  for (const std::string& arg : start.arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  // The client does not look at the outcome; a failure is only reported on stderr.
  if (!g_spawn_async(start.directory.empty() ? nullptr : start.directory.c_str(), argv.data(), nullptr,
                     G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &error)) {
    // g_spawn_async reaps the child itself, since G_SPAWN_DO_NOT_REAP_CHILD is not passed.
    std::fprintf(stderr, "LFeduApp: cannot start %s: %s\n", start.file.c_str(), error ? error->message : "?");
    g_clear_error(&error);
  }
}

}  // namespace lf::client::gtk
