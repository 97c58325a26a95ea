/*
 * Runs the restart helper once, in a fixed order: parse the arguments, wait for the updating
 * process, settle any journal left in the application folder, replace the components, start the
 * application. Every early exit shows a message and returns its own exit code. Logging goes
 * through a lambda that writes only in "L" mode. When digests are supplied, each component is
 * hashed and compared before Replace touches any file.
 */
#include "restart_run.h"

#include <optional>

#include "common/text.h"
#include "engine/sha256.h"
#include "restart_command_line.h"
#include "restarter_texts.h"

namespace lf::restarter {
namespace {

// Trims only spaces and tabs. An all-blank text gives an empty string, which is how a lone blank
// parameter becomes no parameters.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const auto& name : names) all += (all.empty() ? "" : ";") + name;
  return all;
}

}  // namespace

// "C:\LF\a.exe" gives "C:\LF". "C:\a.exe" gives "C:\" and "/a" gives "/", keeping the separator at
// a root. "a.exe" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);  // a drive's root
  return path.substr(0, cut);
}

int RunRestart(RestartSystem& system, std::string_view arguments, const RestartSettings& settings) {
  const std::optional<RestartCommandLine> line = ParseRestartCommandLine(arguments);
  if (!line) {
    system.ShowMessage(texts::kBadCommandLine);
    return kExitBadCommandLine;
  }
  const auto log = [&](const std::string& text) {
    if (line->logging) system.AppendLog(text);
  };
  log("Started with: " + Trimmed(std::string(arguments)));

  log("Waiting for process " + std::to_string(line->processId) + " to end");
  // Nothing has been touched at this point, so giving up leaves every file as it was.
  if (!system.WaitForProcessEnd(line->processId, settings.processWaitMs)) {
    log("Process " + std::to_string(line->processId) + " did not end in " +
        std::to_string(settings.processWaitMs / 1000) + " s; nothing was replaced");
    system.ShowMessage(texts::kStillRunning);
    return kExitStillRunning;
  }
  log("Process " + std::to_string(line->processId) + " has ended");

  const std::string appFolder = FolderOf(line->application);
  FileTransaction transaction(system, log, settings.checkpoint);
  // Runs before Replace, so files left by an interrupted earlier run are settled before new ones
  // are staged over them.
  const Outcome recovered = transaction.Recover(appFolder);
  if (recovered != Outcome::NothingToDo) log("Interrupted update: " + std::string(OutcomeName(recovered)));
  if (settings.checkpoint) settings.checkpoint("recovered");
  if (recovered == Outcome::Broken) {
    system.ShowMessage(texts::kBroken);
    return kExitBroken;
  }

  log("Replacing " + Joined(line->components) + " in " + appFolder + " from " + line->tempFolder);
  FileTransaction::Check check;
  if (settings.componentDigests) {
    // Looks the name up ignoring case; when it is listed more than once, the last match wins. A
    // name not listed leaves the expected value empty, and an unreadable source also refuses the
    // file.
    check = [&](const std::string& name, const std::string& source) {
      std::string expected;
      for (const auto& [listed, digest] : *settings.componentDigests)
        if (EqualsNoCase(listed, name)) expected = digest;
      const auto bytes = system.Read(source);
      return bytes && !expected.empty() && EqualsNoCase(DigestHex(Sha256Of(*bytes)), expected);
    };
  }
  const Outcome replaced = transaction.Replace(appFolder, line->tempFolder, line->components, check);
  log("Update: " + std::string(OutcomeName(replaced)));
  if (replaced == Outcome::Broken) {
    system.ShowMessage(texts::kBroken);
    return kExitBroken;
  }

  const std::string parameters = Trimmed(line->parameters);
  log("Starting " + line->application + (parameters.empty() ? "" : " " + parameters) + " in " + appFolder);
  if (!system.StartProgram(line->application, parameters, appFolder)) {
    log("Cannot start " + line->application);
    system.ShowMessage(texts::kNotStarted);
    return kExitNotStarted;
  }
  // Old covers both a rollback and a refused check. NothingToDo counts as new started.
  return replaced == Outcome::Old ? kExitOldStarted : kExitNewStarted;
}

}  // namespace lf::restarter
