/*
 * Adapts the update engine to updatectl. Each override does its own part and then hands over to
 * TUpdateEngine, so the engine's normal behaviour stays unless an updatectl option is set. {APP}
 * resolves to appDir when one is given, and reports are printed to stdout when printReports is on.
 * The control, version and file-update results are kept in fields as the base returns them, so
 * Check and Update can work out an exit code after the engine has run. ApplyEngineOptions fills
 * these fields from the shared command-line options and returns the remaining arguments in order.
 */
#include "ctl_engine.h"

#include <cstdio>

#include "engine/paths.h"
#include "engine/status.h"

namespace updatectl {

// Only the APP prefix with a non-empty appDir is handled here; every other prefix, and APP with an
// empty appDir, goes to the base class.
void CtlEngine::ConvertPrefix(const std::string& prefix, std::string& s) {
  if (prefix == "APP" && !appDir.empty()) {
    s = lf::NormalisePrefixValue(appDir);
    return;
  }
  TUpdateEngine::ConvertPrefix(prefix, s);
}

// Printing comes before the base call, and the flush sends each report at once even when stdout is
// a pipe and fully buffered.
void CtlEngine::ReportStatus(int Ident, const std::string& Arg, int StatusCode, int ErrCode) {
  if (printReports) {
    Print("[" + std::to_string(Ident) + "] " + lf::FormatStatus(lf::StatusText(Ident), Arg) + " (Status:" +
          std::to_string(StatusCode) + ") (Error:" + std::to_string(ErrCode) + ")\n");
    std::fflush(stdout);
  }
  TUpdateEngine::ReportStatus(Ident, Arg, StatusCode, ErrCode);
}

// The assignment's value is returned, so each field holds exactly what the base step returned, for
// the exit code worked out after DoUpdate.
int CtlEngine::GetControlFile() { return controlResult = TUpdateEngine::GetControlFile(); }
int CtlEngine::DoVersionCheck() { return versionResult = TUpdateEngine::DoVersionCheck(); }
int CtlEngine::GetFileUpdates() { return fileUpdatesResult = TUpdateEngine::GetFileUpdates(); }

// With noRestart the base is never called, so no helper process starts; only its command line is
// printed.
void CtlEngine::SpawnRestartHelper(const std::string& program, const std::string& parameters) {
  if (noRestart) {
    Print("restart: " + program + " " + parameters + "\n");
    return;
  }
  TUpdateEngine::SpawnRestartHelper(program, parameters);
}

Args ApplyEngineOptions(const Args& args, CtlEngine& e) {
  Args rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // value() advances i past the consumed argument, so the loop does not see it again; an option
    // given last throws instead.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    // The whole text must be an integer: "500" gives 500, while "500ms" fails the used check. "x"
    // or an out-of-range value throws invalid_argument or out_of_range, both logic_errors, which
    // become UsageError. The UsageError thrown inside the try is a runtime_error and passes
    // through the catch unchanged.
    const auto number = [&]() {
      const std::string& v = value();
      try {
        std::size_t used = 0;
        const int n = std::stoi(v, &used);
        if (used != v.size()) throw UsageError(a + " takes a number");
        return n;
      } catch (const std::logic_error&) {
        throw UsageError(a + " takes a number");
      }
    };
    if (a == "--type") {
      const std::string& t = value();
      if (t == "http") {
        e.UpdateType = lf::httpUpdate;
      } else if (t == "ftp") {
        e.UpdateType = lf::ftpUpdate;
      } else if (t == "file") {
        e.UpdateType = lf::fileUpdate;
      } else {
        throw UsageError("--type is http, ftp or file");
      }
    } else if (a == "--app-dir") {
      e.appDir = value();
    } else if (a == "--temp") {
      // Giving a temp folder also turns off UseWinTempDir.
      e.UseWinTempDir = false;
      e.TempDirectory = value();
    } else if (a == "--log") {
      e.Logging = true;
      e.SetLogFileName(value());
    } else if (a == "--timeout") {
      e.TimeOut = number();
    } else if (a == "--proxy") {
      e.Proxy = value();
    } else if (a == "--proxy-user") {
      e.ProxyUserID = value();
    } else if (a == "--proxy-password") {
      e.ProxyPassword = value();
    } else if (a == "--user") {
      e.UserID = value();
    } else if (a == "--password") {
      e.Password = value();
    } else if (a == "--host") {
      e.Host = value();
    } else if (a == "--port") {
      e.Port = number();
    } else if (a == "--passive") {
      e.FTPPassive = true;
    } else if (a == "--ftp-dir") {
      e.FTPDirectory = value();
    } else if (a == "--language") {
      e.LanguageID = value();
    } else if (a == "--force") {
      e.ForceUpdate = true;
    } else if (a == "--apply-patch") {
      e.ApplyPatch = true;
    } else if (a == "--extract") {
      e.ExtractCAB = true;  // entries marked compressed are expanded or extracted
    } else {
      // Unrecognised arguments, the URL among them, are kept in their original order for the
      // caller's own parsing.
      rest.push_back(a);
    }
  }
  return rest;
}

}  // namespace updatectl
