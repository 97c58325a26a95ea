// The numbered status texts of the engine and the update log's lines.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lf {

// The text of a status number; empty for a number without a text.
std::string_view StatusText(int ident);
// The text with its one "%s" replaced by arg; a text without "%s" ignores arg.
std::string FormatStatus(std::string_view text, std::string_view arg);

// Raised when the update log can neither be appended to nor created, or a write fails.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by operations that cannot go on (a missing local application-data folder).
class EUpdateEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The process-wide log file name (every engine in the process writes the same log).
std::string ProcessLogFileName();
void SetProcessLogFileName(std::string name);
// Where the log named `name` lies: as given when it holds "\", "/" or ":", otherwise in
// the user's Documents folder (or the current folder when there is none).
std::string LogFilePath(const std::string& name);
// Appends one line (ANSI code page, CR LF) to the process's log; raises EInOutError.
void AppendLogLine(const std::string& line);
// "dd/mm/yyyy hh:nn:ss : [n] text (Status:s) (Error:e)" with the user's separators.
std::string StatusLogLine(int ident, std::string_view text, int statusCode, int errCode);

}  // namespace lf
