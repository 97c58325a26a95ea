/*
 * Maps status numbers to their message texts, fills in one %s placeholder, and writes timestamped
 * lines to a log file shared by the whole process. The log's file name lives in one mutex-guarded
 * global. A threaded update can read it there while the host changes it. AppendLogLine resolves
 * the name to a path on each call, so a new name takes effect from the next line. StatusLogLine
 * only builds the line text, and AppendLogLine is the separate step that writes it.
 */
#include "engine/status.h"

#include <cstdio>
#include <mutex>

#include "common/text.h"
#include "engine/paths.h"
#include "engine/platform.h"

namespace lf {
namespace {

// One table row: a status number and its text. The texts are string literals, so the views stay
// valid for the whole program.
struct Entry {
  int ident;
  std::string_view text;
};

// The engine's status texts and questions, by number.
constexpr Entry kTexts[] = {
    {909, "Download update file : "},
    {910, "Download update files ?"},
    {911, "Shutdown application to update executable files ?"},
    {912, "Equal source and target files : %s"},
    {913, "File not found : %s"},
    {914, "Zero length source file : %s"},
    {915, "Download : %s"},
    {916, "Http status : %s"},
    {917, "File not found : %s"},
    {918, "Checking for Internet connection"},
    {919, "Prompt to open new Internet connection"},
    {920, "Opening Internet connection"},
    {921, "Found open Internet connection"},
    {922, "Cannot open Internet connection"},
    {923, "Connect to host : %s"},
    {925, "Update control file not found"},
    {926, "Update control file found"},
    {927, "Invalid signature in update control file"},
    {928, "Date based update found"},
    {929, "New version found : %s"},
    {930, "No new version found"},
    {931, "Checksum based update found"},
    {932, "File size based update found"},
    {933, "Version based update found"},
    {934, "Found message instruction"},
    {935, "Found HTML dialog instruction"},
    {936, "Found query instruction"},
    {937, "Found whatsnew instruction"},
    {938, "Whatsnew not accepted"},
    {939, "Found license agreement instruction"},
    {941, "Found URL redirection instruction"},
    {942, "Found URL show instruction"},
    {943, "Found file update instruction"},
    {944, "Version check : %s"},
    {946, "Cannot download update file : %s"},
    {947, "Error decompressing CAB file : %s"},
    {948, "Finished processing update control file"},
    {949, "Closed Internet connection"},
    {951, "Cannot connect to server for post"},
    {952, "Cannot access resource for post"},
    {953, "Dialup failed"},
    {954, "Closed FTP connection"},
    {955, "Disconnect dialup"},
    {956, "Authentication cancelled"},
    {958, "Spawn %s"},
    {959, "Restart app in directory : %s"},
    {960, "Threaded update execution done"},
    {961, "Restart after threaded update"},
    {962, "Found application component : %s"},
    {963, "Start update process with version : %s"},
    {964, "Update process cancelled"},
    {965, "Extract CAB file : %s"},
    {966, "OS version : %s"},
    {967, "IE version : %s"},
    {968, "Start update : %s ---------------------------"},
    {969, "Compiler : %s"},
    {970, "Installed IDEs : %s"},
    {971, "Processing file : %s"},
    {972, "Cannot delete file : %s"},
    {973, "Cannot rename file : %s"},
    {974, "Change FTP directory to : %s"},
    {975, "Cannot change FTP directory to : %s"},
    {976, "System error : %s"},
    {977, "Updates are not verified: this program carries no update signing key"},
    {978, "Signed update : %s"},
};

// One name for the whole process; a threaded update may log while the host sets it.
std::mutex g_logMutex;
// A bare name, so LogFilePath places it in the documents folder.
std::string g_logFileName = "UPDATE.LOG";

}  // namespace

// Scans the table in order. A number that is not listed, such as 924 or 940, gives an empty view
// rather than an error.
std::string_view StatusText(int ident) {
  for (const Entry& e : kTexts)
    if (e.ident == ident) return e.text;
  return {};
}

// Only the first %s is replaced, and a text without one comes back unchanged. The argument is
// inserted as it is, so a %s inside it is not expanded again. For example, "Spawn %s" with "a.exe"
// gives "Spawn a.exe".
std::string FormatStatus(std::string_view text, std::string_view arg) {
  std::string out(text);
  const std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

std::string ProcessLogFileName() {
  std::lock_guard lock(g_logMutex);
  // Returns a copy, so the caller keeps no reference into the guarded string once the lock is
  // released.
  return g_logFileName;
}

void SetProcessLogFileName(std::string name) {
  std::lock_guard lock(g_logMutex);
  g_logFileName = std::move(name);
}

std::string LogFilePath(const std::string& name) {
  // A slash, backslash or colon means the name already carries a folder or drive, so it is used as
  // given. For example, "C:x.log" stays as it is, while "UPDATE.LOG" gets the documents folder put
  // in front.
  if (name.find_first_of("\\/:") != std::string::npos) return name;
  const std::string docs = platform::DocumentsDirectory();
  // When no documents folder is known, the bare name is used.
  return docs.empty() ? name : AddBackslash(docs) + name;
}

void AppendLogLine(const std::string& line) {
  const std::string path = LogFilePath(ProcessLogFileName());
  // Each line is converted to the ANSI code page and ended with CR LF. A failed append throws
  // EInOutError naming the path, rather than dropping the line without notice.
  if (!platform::AppendToFile(path, Utf8ToAnsi(line) + "\r\n"))
    throw EInOutError("Cannot write the update log " + path);
}

std::string StatusLogLine(int ident, std::string_view text, int statusCode, int errCode) {
  const std::tm now = platform::LocalNow();
  char stamp[48];
  // Prints day, month, four-digit year, then the time, using the user's separators. tm_mon counts
  // from 0 and tm_year from 1900, hence the +1 and +1900. A zero-based month of 2 prints as 03,
  // and a day of 5 as 05.
  std::snprintf(stamp, sizeof stamp, "%02d%c%02d%c%04d %02d%c%02d%c%02d", now.tm_mday, platform::UserDateSeparator(),
                now.tm_mon + 1, platform::UserDateSeparator(), now.tm_year + 1900, now.tm_hour,
                platform::UserTimeSeparator(), now.tm_min, platform::UserTimeSeparator(), now.tm_sec);
  // For example, ident 930 with text "No new version found", status 3 and error 0 gives "<stamp> :
  // [930] No new version found (Status:3) (Error:0)".
  return std::string(stamp) + " : [" + std::to_string(ident) + "] " + std::string(text) + " (Status:" +
         std::to_string(statusCode) + ") (Error:" + std::to_string(errCode) + ")";
}

}  // namespace lf
