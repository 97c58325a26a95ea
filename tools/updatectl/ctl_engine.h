// The engine as updatectl drives it: {APP} may stand for a chosen folder, reports can be
// printed as they happen, and the restart helper's command line can be shown instead of
// being run.
#pragma once

#include <string>

#include "commands.h"
#include "engine/update_engine.h"

namespace updatectl {

class CtlEngine : public lf::TUpdateEngine {
 public:
  std::string appDir;        // what {APP} stands for; empty: the program's folder
  bool printReports = false;  // every report on stdout, in the log's shape without time
  bool noRestart = false;     // print the restart helper's command line instead

  // Results of the steps, for the exit code.
  int controlResult = -1;
  int versionResult = -1;
  int fileUpdatesResult = 0;
  bool succeeded = false;

  void UseLocalControlFile(const std::string& path) { controlFileName_ = path; }

  void ConvertPrefix(const std::string& prefix, std::string& s) override;
  void ReportStatus(int Ident, const std::string& Arg, int StatusCode, int ErrCode) override;
  int GetControlFile() override;
  int DoVersionCheck() override;
  int GetFileUpdates() override;

 protected:
  void SpawnRestartHelper(const std::string& program, const std::string& parameters) override;
};

class JsonWriter;
// One file entry as JSON, with the property names of the engine's file list.
void WriteFileEntry(JsonWriter& j, CtlEngine& e, const lf::TFileDescription& f);

// Reads the options check and update share into the engine; the remaining arguments
// (the URL and command-specific flags) come back in order.
Args ApplyEngineOptions(const Args& args, CtlEngine& engine);

}  // namespace updatectl
