// The update check at login over the update engine, and where the update program lies.
#pragma once

#include <string>

#include "client/seams.h"
#include "engine/update_engine.h"

namespace lf::client {

// The login window's engine settings: the control file at `url`, a 3000 ms time-out,
// the log UPDATE.LOG, temp folder ".", agent "UpdateEngine", no signature check and no
// post-update report; everything else at the component's defaults.
void ConfigureUpdateEngine(TUpdateEngine& engine, const std::string& url);

// The check through one engine instance: NewVersionAvailable(false).
class EngineUpdateCheck : public UpdateCheck {
 public:
  explicit EngineUpdateCheck(const std::string& url) { ConfigureUpdateEngine(UpdateEngine1, url); }
  bool NewVersionAvailable() override { return UpdateEngine1.NewVersionAvailable(false); }

  TUpdateEngine UpdateEngine1;
};

// "updater.exe" (natively "updater") in the folder of the running program.
std::string UpdaterPath(Environment& env);

}  // namespace lf::client
