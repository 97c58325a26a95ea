#include "patch_tool.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "engine/patch_file.h"
#include "engine/platform.h"
#include "engine/sha256.h"
#include "engine/status.h"

namespace lf::patcher {

namespace {

struct Options {
  bool verbose = false;
  std::string patch;
  std::string local;
  std::string logFile;  // empty: no log
};

// The parts of the command line; nothing when it is not one the tool understands.
std::optional<Options> ReadCommandLine(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-v" || a == "/v") {
      options.verbose = true;
    } else if (a == ">>") {
      if (i + 1 >= args.size()) return std::nullopt;
      options.logFile = args[++i];
    } else if (a.rfind(">>", 0) == 0) {
      options.logFile = a.substr(2);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2 || files[0].empty() || files[1].empty()) return std::nullopt;
  options.patch = files[0];
  options.local = files[1];
  return options;
}

// Lines in the update log's shape, or on the console when no log file is given.
class Log {
 public:
  Log(bool verbose, const std::string& file) : verbose_(verbose), file_(file) {
    if (!file_.empty()) SetProcessLogFileName(file_);
  }

  void Step(const std::string& text) {
    if (verbose_ && !Write(text, 0)) std::printf("patcher: %s\n", text.c_str());
  }
  // A failure is logged whatever -v says and always shown on the console too.
  int Failure(const std::string& text, int code) {
    (void)Write(text, code);
    std::fprintf(stderr, "patcher: %s\n", text.c_str());
    return code;
  }

 private:
  // Appends a line to the log; false when there is no log to write to.
  bool Write(const std::string& text, int code) {
    if (file_.empty()) return false;
    try {
      AppendLogLine(StatusLogLine(0, "patcher: " + text, 0, code));
      return true;
    } catch (const EInOutError& e) {
      // The patch matters more than its log: say so once and go on on the console.
      std::fprintf(stderr, "patcher: %s\n", e.what());
      file_.clear();
      return false;
    }
  }

  bool verbose_;
  std::string file_;
};

// The folder part of an engine path ("\" or "/" separated); "." when it has none.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// A temporary file beside the target, removed on every way out unless it was moved.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::optional<std::string> path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (path_) (void)platform::DeleteFile(*path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  explicit operator bool() const { return path_.has_value(); }
  const std::string& Path() const { return *path_; }
  void Moved() { path_.reset(); }

 private:
  std::optional<std::string> path_;
};

}  // namespace

int RunPatchTool(const std::vector<std::string>& args) {
  const auto options = ReadCommandLine(args);
  if (!options) {
    std::fputs("usage: patcher [-v] PATCH LOCAL [>> LOGFILE]\n", stderr);
    return kUsage;
  }
  Log log(options->verbose, options->logFile);
  log.Step("applying " + options->patch + " to " + options->local);

  const auto patchBytes = platform::ReadWholeFile(options->patch);
  if (!patchBytes) return log.Failure("cannot read the patch " + options->patch, kUnreadablePatch);
  std::string why;
  const auto patch = PatchFile::Parse(*patchBytes, why);
  if (!patch) return log.Failure(options->patch + " is not a usable patch: " + why, kMalformedPatch);
  const PatchHeader& header = patch->Header();

  // The local file must be exactly the one the patch was made for, before anything is
  // written.
  const auto oldBytes = platform::ReadWholeFile(options->local);
  if (!oldBytes) return log.Failure("cannot read " + options->local, kWrongOldFile);
  const Sha256Digest oldDigest = Sha256Of(*oldBytes);
  if (oldBytes->size() == header.newSize && oldDigest == header.newDigest) {
    log.Step(options->local + " is already the new version");
    return kPatched;
  }
  if (oldBytes->size() != header.oldSize || oldDigest != header.oldDigest) {
    return log.Failure(options->local + " is not the file this patch was made for (SHA-256 " + DigestHex(oldDigest) +
                           ", expected " + DigestHex(header.oldDigest) + "); left unchanged",
                       kWrongOldFile);
  }
  log.Step("old file checked: " + std::to_string(header.oldSize) + " bytes, SHA-256 " + DigestHex(oldDigest));

  // The new bytes go to a file beside the local one, so that the last step is a rename
  // within one folder: the local file is always either the old or the new version.
  TemporaryFile temp(platform::CreateTempFile(FolderOf(options->local), "PAT"));
  if (!temp) return log.Failure("cannot create a temporary file beside " + options->local, kWriteFailed);
  {
    const auto out = platform::CreateForWriting(temp.Path());
    if (!out) return log.Failure("cannot write " + temp.Path(), kWriteFailed);
    Sha256 newDigest;
    const bool written = patch->Apply(*oldBytes, [&](std::string_view piece) {
      newDigest.Update(piece);
      return out->Write(piece.data(), piece.size());
    });
    if (!written || !out->Close()) return log.Failure("cannot write " + temp.Path(), kWriteFailed);
    if (newDigest.Final() != header.newDigest)
      return log.Failure(options->patch + " does not make the file it describes; " + options->local + " left unchanged",
                         kMalformedPatch);
  }
  log.Step("new file built and checked: " + std::to_string(header.newSize) + " bytes, SHA-256 " +
           DigestHex(header.newDigest));

  if (!platform::MoveFileReplacing(temp.Path(), options->local))
    return log.Failure("cannot replace " + options->local + "; left unchanged", kWriteFailed);
  temp.Moved();
  log.Step(options->local + " patched");
  return kPatched;
}

}  // namespace lf::patcher
