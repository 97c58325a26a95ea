// Files and folders on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "engine/platform.h"
#include "native_path.h"

namespace lf::platform {
namespace {

// Owns the descriptor from OpenForReading and closes it when destroyed; it cannot be copied, so
// the descriptor is closed exactly once.
class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  // A read interrupted by a signal is retried; any other failure returns 0, the same value as the
  // end of the file, and a short count is passed through as the system gave it.
  std::size_t Read(void* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return 0;
    }
  }

 private:
  int fd_;
};

bool StatOf(const std::string& path, struct stat& st) {
  return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0;
}

}  // namespace

std::unique_ptr<InputFile> OpenForReading(const std::string& path) {
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The check runs on the opened descriptor, so it looks at the same file that is returned, and a
  // directory, which open accepts read-only, is turned away here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<PosixInputFile>(fd);
}

namespace {

// Loops because write may take fewer bytes than asked; a size of 0 writes nothing and succeeds.
bool WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteWithFlags(const std::string& path, const std::string& bytes, int flags) {
  const int fd = ::open(NativePath(path).c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  // The close result counts too, since a write error can first show up at close.
  return (::close(fd) == 0) && written;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  return WriteWithFlags(path, bytes, O_CREAT | O_TRUNC);
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
  // Open for appending; when that fails for any reason, create the file anew.
  const std::string native = NativePath(path);
  int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  // A file that exists but could not be opened for appending is emptied by O_TRUNC if this open
  // succeeds.
  if (fd < 0) fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  return (::close(fd) == 0) && written;
}

// stat follows links, so a link to a file counts as a file, and anything other than a directory (a
// device or a pipe) counts too.
bool FileExists(const std::string& path) {
  struct stat st {};
  return StatOf(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return StatOf(path, st) && S_ISDIR(st.st_mode);
}

bool CreateDirectory(const std::string& path) {
  return !path.empty() && ::mkdir(NativePath(path).c_str(), 0755) == 0;
}

std::optional<std::int64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (!StatOf(path, st) || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

// Whole seconds since the epoch; unlike FileSize, directories have one as well.
std::optional<std::int64_t> FileWriteTime(const std::string& path) {
  struct stat st {};
  if (!StatOf(path, st)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtime);
}

bool SetFileWriteTime(const std::string& path, std::int64_t utcSeconds) {
  struct stat st {};
  if (!StatOf(path, st)) return false;
  // The access time is read first so that it is kept, though to the whole second only.
  struct timeval times[2];
  times[0].tv_sec = st.st_atime;
  times[0].tv_usec = 0;
  times[1].tv_sec = static_cast<time_t>(utcSeconds);
  times[1].tv_usec = 0;
  return ::utimes(NativePath(path).c_str(), times) == 0;
}

namespace {

// Close reports the close result and leaves fd_ at -1, so later Writes fail, a second Close
// returns false, and the destructor does not close again.
class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  bool Write(const void* data, std::size_t size) override {
    return fd_ >= 0 && WriteAll(fd_, static_cast<const char*>(data), size);
  }
  bool Close() override {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateForWriting(const std::string& path) {
  const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixOutputFile>(fd);
}

// The static counter, seeded with the process id, goes on across calls; each attempt takes the low
// 16 bits of its next value, so 65536 attempts try every name once. O_EXCL makes the name ours:
// the empty file exists on return, closed. Any error other than an existing name ends the search
// at once.
std::optional<std::string> CreateTempFile(const std::string& folder, const std::string& prefix) {
  // Names as the system gives them: prefix, four hexadecimal digits, ".tmp".
  std::string dir = folder.empty() ? std::string(".") : folder;
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  static unsigned counter = static_cast<unsigned>(::getpid());
  for (int attempt = 0; attempt < 65536; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "%X.tmp", (++counter) & 0xFFFFu);
    const std::string path = dir + prefix + name;
    const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool DeleteFile(const std::string& path) {
  struct stat st {};
  return StatOf(path, st) && !S_ISDIR(st.st_mode) && ::unlink(NativePath(path).c_str()) == 0;
}

bool MoveFile(const std::string& from, const std::string& to) {
  struct stat st {};
  // lstat, so a dangling link at the target also counts as an existing file.
  if (to.empty() || ::lstat(NativePath(to).c_str(), &st) == 0) return false;  // never replaces
  return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  const std::string source = NativePath(from);
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The source's data is flushed to disk before the rename, which replaces any file already at the
  // target, puts it under the new name.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced && ::rename(source.c_str(), NativePath(to).c_str()) == 0;
}

bool ClearReadOnlyHidden(const std::string& path) {
  struct stat st {};
  // Only the owner's write permission is added; every other mode bit stays as it was.
  return StatOf(path, st) && ::chmod(NativePath(path).c_str(), st.st_mode | S_IWUSR) == 0;
}

bool IsReparsePointDirectory(const std::string& path) {
  struct stat st {};
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && DirectoryExists(path);
}

bool RemoveDirectory(const std::string& path) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0) return false;
  // A link is removed itself, never its target; rmdir removes only an empty directory.
  return S_ISLNK(st.st_mode) ? ::unlink(native.c_str()) == 0 : ::rmdir(native.c_str()) == 0;
}

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

bool SetCurrentDirectory(const std::string& path) { return ::chdir(NativePath(path).c_str()) == 0; }

// Relative paths are joined onto the working directory without resolving "." or "..": working
// directory "/home/a" and path "b/c" give "/home/a/b/c"; an empty path gives the working
// directory.
std::string FullPath(const std::string& path) {
  const std::string native = NativePath(path);
  if (!native.empty() && native[0] == '/') return native;
  std::string cwd = CurrentDirectory();
  if (native.empty()) return cwd;
  if (cwd.back() != '/') cwd += '/';
  return cwd + native;
}

}  // namespace lf::platform
