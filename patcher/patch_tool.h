// The patch tool's work: turn a local file into its new version with a patch file, safely.
//
//   patcher [-v] PATCH LOCAL [>> LOGFILE]
//
// The tool is started without a command shell, so ">>" and the log file's name arrive as
// ordinary arguments; they mean "append the log to that file" (a bare name lies in the
// user's Documents folder, as the update log does). With -v every step is logged, without
// it only a failure.
#pragma once

#include <string>
#include <vector>

namespace lf::patcher {

enum ExitCode {
  kPatched = 0,        // the new file is in place (or was already)
  kUsage = 1,          // the command line is wrong
  kUnreadablePatch = 2,
  kMalformedPatch = 3,  // not a patch, damaged, or it does not make the file it promises
  kWrongOldFile = 4,    // the local file is missing or not the one the patch was made for
  kWriteFailed = 5,     // the new file could not be written or put in place
};

// Runs the tool with its arguments (without the program's name); the exit code.
int RunPatchTool(const std::vector<std::string>& args);

}  // namespace lf::patcher
