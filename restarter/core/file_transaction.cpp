/*
 * Replaces application files as a journaled transaction. Replace checks every component, stages
 * each new file beside its target, and swaps old and new by renames. Before each stage it rewrites
 * an INI journal in the application folder with the phase ("prepare", "swap" or "commit") and the
 * full entry list. Recover later reads that phase to either finish the cleanup or roll back. Every
 * file operation that can be held by another process goes through Retry, and Rollback and Cleanup
 * both work from the same Entry list that the journal stores.
 */
#include "file_transaction.h"

#include <utility>

#include "common/ini.h"

namespace lf::restarter {
namespace {

// The section holding the phase and the entry count; each entry has its own section named by
// FileSection.
constexpr char kJournalSection[] = "journal";
// Appended to the full target path, so "C:\LF\a.exe" stages as "C:\LF\a.exe.lfnew" in the same
// folder as the file it will replace.
constexpr char kStagedSuffix[] = ".lfnew";
// Also appended to the target path: the old "a.exe" is moved aside to "a.exe.lfold" beside it.
constexpr char kBackupSuffix[] = ".lfold";
// Pauses between attempts on a file held by another process: about 3 s in all, enough
// for a virus scanner to let go of a freshly written file.
constexpr int kRetryPausesMs[] = {100, 200, 400, 800, 1600};

// Section names are one-based: entry 0 is "file1" and entry 2 is "file3". WriteJournal and
// ReadJournal both use this function, so they agree on the names.
std::string FileSection(std::size_t index) { return "file" + std::to_string(index + 1); }

}  // namespace

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::NothingToDo: return "nothing to do";
    case Outcome::New: return "new files in place";
    case Outcome::Old: return "old files in place";
    case Outcome::Broken: return "incomplete";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "?";
}

// An empty folder yields the bare name. "C:\LF" with "a.exe" gives "C:\LF\a.exe", "C:\LF\" gives
// the same without doubling the separator, and "/opt/lf" gives "/opt/lf/a.exe".
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '\\' || last == '/') return folder + name;
  // True only when there is no backslash and at least one slash. A folder with no separator at
  // all, such as "app", or one mixing both, gets "\".
  const bool slashesOnly = folder.find('\\') == std::string::npos && folder.find('/') != std::string::npos;
  return folder + (slashesOnly ? '/' : '\\') + name;
}

FileTransaction::FileTransaction(FileSystem& files, Log log, Checkpoint checkpoint)
    : files_(files), log_(std::move(log)), checkpoint_(std::move(checkpoint)) {}

// The journal always lives in the application folder, so Recover can find it from the
// application's path alone.
std::string FileTransaction::JournalPath(const std::string& appFolder) {
  return JoinPath(appFolder, "restarter.journal");
}

// Does nothing when no checkpoint was given.
void FileTransaction::Step(const std::string& name) {
  if (checkpoint_) checkpoint_(name);
}

// Calls the operation once, then again after each pause while it keeps answering Busy: at most six
// calls, with pauses of 100, 200, 400, 800 and 1600 ms. Failed stops at once. Example: Busy, Busy,
// Ok makes three calls and pauses 100 then 200. A result still Busy after the last pause is
// returned as Busy and logged as failed.
FileResult FileTransaction::Retry(const std::function<FileResult()>& operation, const std::string& what) {
  FileResult result = operation();
  for (const int pause : kRetryPausesMs) {
    // Tested before pausing, so a first answer of Ok or Failed never waits.
    if (result != FileResult::Busy) break;
    log_(what + ": the file is in use, trying again in " + std::to_string(pause) + " ms");
    files_.Pause(pause);
    result = operation();
  }
  if (result != FileResult::Ok) log_(what + ": failed");
  return result;
}

// Each call serializes the whole state anew, phase, count and every entry, so one write carries
// everything Recover needs. It goes through WriteReplacing, so a reader sees either the previous
// journal or this one. It returns false on a failed write, and every caller then stops.
bool FileTransaction::WriteJournal(const std::string& journal, const std::string& phase,
                                   const std::vector<Entry>& entries) {
  IniDocument doc;
  doc.SetEncoding(TextEncoding::Utf8Bom);
  doc.WriteString(kJournalSection, "phase", phase);
  // The count lets ReadJournal tell a complete entry list from a truncated one.
  doc.WriteString(kJournalSection, "count", std::to_string(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    doc.WriteString(FileSection(i), "source", e.source);
    doc.WriteString(FileSection(i), "target", e.target);
    doc.WriteString(FileSection(i), "staged", e.staged);
    doc.WriteString(FileSection(i), "backup", e.backup);
    doc.WriteString(FileSection(i), "hadold", e.hadOld ? "1" : "0");
  }
  if (files_.WriteReplacing(journal, doc.Serialize())) return true;
  log_("Cannot write the journal " + journal);
  return false;
}

// Returns nothing when the file is missing, the count is not a number, an entry lacks its target,
// staged or backup path, or fewer sections exist than the count. A missing phase reads as empty,
// which Recover treats like any phase other than "commit".
std::optional<std::pair<std::string, std::vector<FileTransaction::Entry>>> FileTransaction::ReadJournal(
    const std::string& journal) {
  const auto bytes = files_.Read(journal);
  if (!bytes) return std::nullopt;
  const IniDocument doc = IniDocument::Parse(*bytes);
  const std::string phase = doc.ReadString(kJournalSection, "phase", "");
  std::size_t count = 0;
  try {
    count = std::stoul(doc.ReadString(kJournalSection, "count", "0"));
  } catch (...) {
    return std::nullopt;
  }
  std::vector<Entry> entries;
  // Stops at the first missing section; the size check below then rejects the journal.
  for (std::size_t i = 0; i < count && doc.SectionExists(FileSection(i)); ++i) {
    Entry e;
    e.source = doc.ReadString(FileSection(i), "source", "");
    e.target = doc.ReadString(FileSection(i), "target", "");
    e.staged = doc.ReadString(FileSection(i), "staged", "");
    e.backup = doc.ReadString(FileSection(i), "backup", "");
    e.hadOld = doc.ReadString(FileSection(i), "hadold", "0") == "1";
    // The source may be empty here, because Cleanup skips an empty source; the other three paths
    // are needed to undo or finish.
    if (e.target.empty() || e.staged.empty() || e.backup.empty()) return std::nullopt;
    entries.push_back(std::move(e));
  }
  if (entries.size() != count) return std::nullopt;
  return std::make_pair(phase, std::move(entries));
}

// Walks the entries in reverse, undoing later components first. It attempts every step even after
// one fails and returns true only when all succeeded. An entry that had an old file but was never
// moved aside has no backup, so only its staged copy is removed and the untouched old file stays.
bool FileTransaction::Rollback(const std::vector<Entry>& entries) {
  bool ok = true;
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    // A backup exists only if this run moved the old file aside, because Replace deletes any
    // leftover backup before the journal is first written.
    if (files_.Exists(e->backup)) {
      // The old file was moved aside: whatever stands at the target now is new.
      ok &= Retry([&] { return files_.Delete(e->target); }, "Delete " + e->target) == FileResult::Ok;
      ok &= Retry([&] { return files_.Move(e->backup, e->target); }, "Restore " + e->target) == FileResult::Ok;
    } else if (!e->hadOld) {
      // A file the update added: remove it.
      ok &= Retry([&] { return files_.Delete(e->target); }, "Delete " + e->target) == FileResult::Ok;
    }
    // Delete answers Ok when there is no file, so a staged copy already moved in, or never made,
    // is not counted as a failure.
    ok &= Retry([&] { return files_.Delete(e->staged); }, "Delete " + e->staged) == FileResult::Ok;
  }
  return ok;
}

// Called only once every new file is in place. Backups get retries; staged copies and TEMP sources
// get one attempt each, and any failure is ignored. A leftover therefore never changes the
// outcome.
void FileTransaction::Cleanup(const std::vector<Entry>& entries, bool removeSources) {
  for (const Entry& e : entries) {
    // An old program may still be mapped for a moment; a leftover ".lfold" is harmless.
    if (Retry([&] { return files_.Delete(e.backup); }, "Delete " + e.backup) == FileResult::Ok)
      log_("Removed the old file " + e.backup);
    (void)files_.Delete(e.staged);
    if (removeSources && !e.source.empty()) (void)files_.Delete(e.source);
  }
}

// Returns NothingToDo without a journal, New after finishing a committed run, Old after a full
// rollback, and Broken when a rollback step failed. In the Broken case the journal stays so the
// next run tries again.
Outcome FileTransaction::Recover(const std::string& appFolder) {
  const std::string journal = JournalPath(appFolder);
  if (!files_.Exists(journal)) return Outcome::NothingToDo;
  log_("Found the journal of an interrupted update: " + journal);
  const auto state = ReadJournal(journal);
  if (!state) {
    // A journal that cannot be read was never completed: nothing was moved yet.
    log_("The journal is incomplete; nothing had been replaced");
    (void)files_.Delete(journal);
    return Outcome::Old;
  }
  const auto& [phase, entries] = *state;
  // Only "commit" means finish; "prepare", "swap" and an empty phase all roll back. After
  // "prepare", no target has been moved yet, so the rollback only removes staged copies.
  if (phase == "commit") {
    log_("The interrupted update had put every new file in place; finishing it");
    Cleanup(entries, true);
    (void)files_.Delete(journal);
    return Outcome::New;
  }
  log_("The interrupted update had not finished replacing files; putting the old files back");
  // The journal is kept on failure, so a later Recover repeats the rollback from the same entries.
  if (!Rollback(entries)) return Outcome::Broken;
  (void)files_.Delete(journal);
  return Outcome::Old;
}

// Returns NothingToDo when no named component is in TEMP. It returns Old when a check refuses a
// file or any step before the commit mark fails and the rollback succeeds, Broken when that
// rollback fails, and New after the commit.
Outcome FileTransaction::Replace(const std::string& appFolder, const std::string& tempFolder,
                                 const std::vector<std::string>& names, const Check& check) {
  std::vector<Entry> entries;
  for (const std::string& name : names) {
    Entry e;
    e.source = JoinPath(tempFolder, name);
    // A skipped name never enters the journal, so rollback and cleanup leave its files alone.
    if (!files_.Exists(e.source)) {
      log_("Not in the download folder, left as it is: " + name);
      continue;
    }
    e.target = JoinPath(appFolder, name);
    e.staged = e.target + kStagedSuffix;
    e.backup = e.target + kBackupSuffix;
    // Recorded before anything moves. It decides whether the swap needs a move-aside step and
    // whether a rollback deletes the target.
    e.hadOld = files_.Exists(e.target);
    // Runs for each present component before any file is touched, so a single refusal returns Old
    // with the folder unchanged.
    if (check && !check(name, e.source)) {
      log_("Refused " + e.source + ": it is not the file the update names; nothing was replaced");
      return Outcome::Old;
    }
    entries.push_back(std::move(e));
  }
  if (entries.empty()) return Outcome::NothingToDo;

  // Leftovers of an earlier attempt go first: the moves below need the names free, and a
  // rollback must never mistake an older file for the one this run moved aside.
  for (const Entry& e : entries) {
    if (Retry([&] { return files_.Delete(e.staged); }, "Delete " + e.staged) != FileResult::Ok ||
        Retry([&] { return files_.Delete(e.backup); }, "Delete " + e.backup) != FileResult::Ok)
      return Outcome::Old;
  }

  const std::string journal = JournalPath(appFolder);
  // Only leftovers have been deleted so far, nothing staged or moved, so a failed first write
  // returns Old without a rollback.
  if (!WriteJournal(journal, "prepare", entries)) return Outcome::Old;
  Step("journal");

  // Used for every failure once the journal exists. It deletes the journal only when the rollback
  // fully succeeded.
  const auto giveUp = [&] {
    log_("Putting the old files back");
    if (!Rollback(entries)) return Outcome::Broken;
    (void)files_.Delete(journal);
    return Outcome::Old;
  };

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (Retry([&] { return files_.Copy(e.source, e.staged); }, "Copy " + e.source + " to " + e.staged) !=
        FileResult::Ok)
      return giveUp();
    log_("Copied " + e.source + " to " + e.staged);
    Step("copied " + std::to_string(i + 1));
  }

  // Written after every staged copy exists and before the first rename. Recovery rolls back after
  // either "prepare" or "swap", so this mark does not change what a crash leads to.
  if (!WriteJournal(journal, "swap", entries)) return giveUp();
  Step("swap");

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // A component with no old file has nothing to move aside, which is why the steps show "in 3"
    // without an "aside 3".
    if (e.hadOld) {
      if (Retry([&] { return files_.Move(e.target, e.backup); }, "Move " + e.target + " aside") != FileResult::Ok)
        return giveUp();
      log_("Moved the old file aside: " + e.backup);
      Step("aside " + std::to_string(i + 1));
    }
    // The rename needs the target name free: either it was just moved aside, or hadOld was false.
    if (Retry([&] { return files_.Move(e.staged, e.target); }, "Move " + e.staged + " in") != FileResult::Ok)
      return giveUp();
    log_("Replaced " + e.target);
    Step("in " + std::to_string(i + 1));
  }

  // From this write on, Recover finishes instead of undoing. If the write fails, the journal still
  // reads "swap" and giveUp rolls back.
  if (!WriteJournal(journal, "commit", entries)) return giveUp();
  Step("commit");
  // Removes the backups, any staged copies and the TEMP sources. The outcome is New whatever these
  // deletions do.
  Cleanup(entries, true);
  Step("cleaned");
  (void)files_.Delete(journal);
  return Outcome::New;
}

}  // namespace lf::restarter
