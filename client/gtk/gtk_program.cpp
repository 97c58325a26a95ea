#include "gtk_program.h"

#include <fcntl.h>
#include <sys/file.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "client/client_app.h"
#include "client/texts.h"
#include "client/update_check.h"
#include "client/utils.h"
#include "gtk_windows.h"
#include "posix_seams.h"

namespace lf::client::gtk {

namespace {

// One copy per user session: an exclusive lock on a file in the user's runtime folder,
// held until the process ends (the system releases it however the process ends).
bool TakeSingleInstanceLock() {
  const std::string path = std::string(g_get_user_runtime_dir()) + "/" + kSingleInstanceMutex + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "LFeduApp: cannot open %s; going on without the single-copy check\n", path.c_str());
    return true;
  }
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;  // the descriptor stays open on purpose
}

}  // namespace

int RunClientProgram(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  gtk_init(&argc, &argv);
  g_set_application_name(std::string(texts::kAppTitle).c_str());

  if (!TakeSingleInstanceLock()) {
    GtkHost host;
    ClientApp::ShowAlreadyRunning(host);
    return 0;
  }

  NoRegistry registry;
  PosixFileSystem files;
  PosixEnvironment environment;
  GLibTimers timers;
  NoWhiteboardWindows whiteboard;
  SpawnProgramStarter starter;
  const BuildSettings settings = LoadBuildSettings(BuildSettings::BuiltIn(), files, environment);
  EngineUpdateCheck updateCheck(settings.UpdateURL);
  const Seams seams{registry, files, environment, timers, whiteboard, starter, updateCheck};

  GtkHost host;
  ClientApp app(host, seams, settings);
  GtkMainView& main = host.CreateMain(app);
  try {
    app.Main().FormCreate();
  } catch (const std::exception& e) {
    // The start sequence ends at the failing step; the main window still opens.
    host.ShowMessage(nullptr, e.what(), std::string(texts::kAppTitle), MessageButtons::Ok, MessageIcon::Error);
  }
  if (!app.TerminateRequested()) {
    main.ShowMaximised();
    host.Run();
  }
  return 0;
}

}  // namespace lf::client::gtk
