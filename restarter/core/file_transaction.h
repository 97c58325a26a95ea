// Replaces the application's components as one transaction: afterwards the application
// folder holds either every new file or every old one, even when the helper is killed
// half-way (the journal beside the application lets the next run finish or undo it).
//
// The steps: write the journal; copy each new file next to its target ("name.lfnew");
// mark the journal "swap"; move each old file aside ("name.lfold") and the new file in;
// mark the journal "commit"; remove the old files and the journal. A failure before the
// commit mark puts every old file back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf::restarter {

enum class FileResult {
  Ok,
  Busy,    // held by another process (a virus scanner, a program still running): worth a retry
  Failed,  // anything else
};

// The file operations the transaction needs; the program uses the system's, tests may
// wrap them to inject failures.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool Exists(const std::string& path) = 0;
  // Copies a file, replacing the target.
  virtual FileResult Copy(const std::string& from, const std::string& to) = 0;
  // Renames a file; fails when the target exists.
  virtual FileResult Move(const std::string& from, const std::string& to) = 0;
  // Deletes a file; Ok when there is none.
  virtual FileResult Delete(const std::string& path) = 0;
  virtual std::optional<std::string> Read(const std::string& path) = 0;
  // Writes a whole file so that a reader sees either the old or the new content.
  virtual bool WriteReplacing(const std::string& path, const std::string& bytes) = 0;
  virtual void Pause(int milliseconds) = 0;
};

enum class Outcome {
  NothingToDo,  // no journal (Recover), no component waiting in TEMP (Replace)
  New,          // every new file is in place
  Old,          // every old file is in place (rolled back)
  Broken,       // a rollback step failed; the journal is kept for the next run
};
std::string_view OutcomeName(Outcome outcome);

class FileTransaction {
 public:
  using Log = std::function<void(const std::string&)>;
  // Called after each step with the step's name ("journal", "copied 1", "aside 2", ...);
  // tests stop the helper there.
  using Checkpoint = std::function<void(const std::string&)>;

  FileTransaction(FileSystem& files, Log log, Checkpoint checkpoint = {});

  // Finishes (after the commit mark) or undoes (before it) a transaction that an earlier
  // run left behind in `appFolder`.
  Outcome Recover(const std::string& appFolder);
  // Whether a new file may be installed (name, its path in TEMP); asked for every
  // component before anything is touched.
  using Check = std::function<bool(const std::string& name, const std::string& source)>;

  // Moves the named components from `tempFolder` into `appFolder`. A name missing from
  // TEMP is skipped (it was not part of this update). When `check` refuses a file,
  // nothing is replaced.
  Outcome Replace(const std::string& appFolder, const std::string& tempFolder, const std::vector<std::string>& names,
                  const Check& check = {});

  static std::string JournalPath(const std::string& appFolder);

 private:
  struct Entry {
    std::string source;  // the new file in TEMP
    std::string target;  // the application's file
    std::string staged;  // the new file's copy beside the target
    std::string backup;  // the old file, moved aside
    bool hadOld = false;
  };

  bool WriteJournal(const std::string& journal, const std::string& phase, const std::vector<Entry>& entries);
  std::optional<std::pair<std::string, std::vector<Entry>>> ReadJournal(const std::string& journal);
  bool Rollback(const std::vector<Entry>& entries);
  void Cleanup(const std::vector<Entry>& entries, bool removeSources);
  FileResult Retry(const std::function<FileResult()>& operation, const std::string& what);
  void Step(const std::string& name);

  FileSystem& files_;
  Log log_;
  Checkpoint checkpoint_;
};

// A path in `folder` (which may or may not end in a separator): the folder's own
// separator is used, "\" unless it only has "/".
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace lf::restarter
