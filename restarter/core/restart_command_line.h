// The restart helper's command line, as the update engine builds it:
//   PID L|X APP PARAMS "TEMP" COMPS...
// APP and PARAMS are quoted when they hold a blank, TEMP always; COMPS is the rest,
// names separated by ";", "," or blanks. Quotes group, and a backslash is an ordinary
// character (TEMP ends in one: "C:\Temp\").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf::restarter {

struct RestartCommandLine {
  std::uint32_t processId = 0;  // the process to wait for
  bool logging = false;         // "L": write to the update log; "X": stay silent
  std::string application;      // the program to start again, full path
  std::string parameters;       // its parameters (a lone blank when it has none)
  std::string tempFolder;       // where the new components wait
  // The components' file names (a path in the list keeps only its last part), each
  // once, in the order given.
  std::vector<std::string> components;
};

// The command line without the program's own name; nothing when it is not of the shape
// above (no process id, no L or X, no application or no temp folder).
std::optional<RestartCommandLine> ParseRestartCommandLine(std::string_view arguments);

// What follows the program's name in a whole command line (as the system gives it to a
// program: the name first, quoted when it holds a blank).
std::string_view SkipProgramName(std::string_view commandLine);

}  // namespace lf::restarter
