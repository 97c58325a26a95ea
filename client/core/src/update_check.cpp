/*
 * Sets the update engine's fixed options and finds the updater program beside the running program.
 */
#include "client/update_check.h"

#include "client/utils.h"

namespace lf::client {

void ConfigureUpdateEngine(TUpdateEngine& engine, const std::string& url) {
  engine.URL = url;
  engine.TimeOut = 3000;
  engine.Logging = true;
  engine.SetLogFileName("UPDATE.LOG");
  engine.TempDirectory = ".";
  engine.Signature = TUpdateEngine::DefaultSignature();
  engine.SignatureCheck = false;
  engine.Agent = "UpdateEngine";
  engine.PostUpdateInfo.Enabled = false;
}

std::string UpdaterPath(Environment& env) {
  const bool windows = env.Style() == PathStyle::Windows;
  return JoinPath(env.Style(), FolderOf(env.ProgramPath()), windows ? "updater.exe" : "updater");
}

}  // namespace lf::client
