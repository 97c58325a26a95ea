// updatectl: the update engine's console front end, for release engineers, IT staff
// and tests.
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"
#include "engine/platform.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "common/text.h"
#endif

namespace updatectl {
namespace {

// This text is printed for help and again after every usage error.
constexpr const char* kUsageText =
    "usage: updatectl <command> [arguments]\n"
    "\n"
    "  inf FILE [--language ID] [--date-format F] [--date-separator C]\n"
    "           [--time-format F] [--time-separator C] [--app-dir DIR]\n"
    "                     everything the engine reads from a control file, as JSON\n"
    "  checksum FILE...   the checksums a control file's newchecksum must carry\n"
    "  version FILE       a program's file version, or none\n"
    "  szdd FILE [OUT]    compress a file for an entry marked compressed (a.exe -> a.ex_)\n"
    "  diff OLD NEW PATCH make the patch that turns OLD into NEW (for a .PAT entry)\n"
    "  check URL [options]\n"
    "                     connect, fetch the control file, check the version: JSON\n"
    "  update URL [options] [--yes|--no] [--no-restart]\n"
    "                     a whole update without a window; every report printed\n"
    "  keygen PRIVATE PUBLIC  a key pair for signing updates\n"
    "  sign FILE... --key PRIVATE  writes FILE.sig beside each FILE\n"
    "  verify FILE --public PUBLIC  checks FILE against FILE.sig\n"
    "  publish --from RELEASE_DIR --to SITE_DIR --base-url URL --version X.Y.Z.W\n"
    "          --key PRIVATE [--appname NAME [--appcomps LIST]] [--szdd] [--descr TEXT]\n"
    "                     a signed update site: the release's files (LZ-compressed\n"
    "                     with --szdd) and the update.inf that lists them\n"
    "\n"
    "options of check and update:\n"
    "  --type http|ftp|file  --app-dir DIR  --temp DIR  --log FILE  --timeout MS\n"
    "  --proxy HOST:PORT  --proxy-user NAME  --proxy-password PW  --user NAME\n"
    "  --password PW  --host HOST  --port N  --passive  --ftp-dir DIR\n"
    "  --language ID  --force  --apply-patch  --extract (expand compressed entries)\n"
    "\n"
    "exit codes: 0 done (check, update: an update exists / succeeded), 1 no update,\n"
    "2 a file or the control file is missing or refused, or the update failed,\n"
    "3 a usage error\n";

// Index 0, the program's name, is skipped. On Windows argv is used only if CommandLineToArgvW
// fails.
Args CommandLine(int argc, char** argv) {
  Args args;
#ifdef _WIN32
  // The wide command line, so names outside the ANSI code page arrive intact.
  (void)argv;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    // Each wide argument is narrowed with lf::Narrow, and the array is freed with LocalFree as
    // CommandLineToArgvW requires.
    for (int i = 1; i < count; ++i) args.push_back(lf::Narrow(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// The first argument selects the command, and the rest are passed on without it. The three help
// forms return kOk, and a name that matches no command is a usage error.
int Run(const Args& all) {
  if (all.empty()) throw UsageError("no command given");
  const std::string& command = all[0];
  const Args args(all.begin() + 1, all.end());
  if (command == "help" || command == "--help" || command == "-h") {
    Print(kUsageText);
    return kOk;
  }
  if (command == "inf") return Inf(args);
  if (command == "checksum") return Checksum(args);
  if (command == "version") return Version(args);
  if (command == "szdd") return Szdd(args);
  if (command == "diff") return Diff(args);
  if (command == "check") return Check(args);
  if (command == "update") return Update(args);
  if (command == "keygen") return Keygen(args);
  if (command == "sign") return Sign(args);
  if (command == "verify") return Verify(args);
  if (command == "publish") return Publish(args);
  throw UsageError("unknown command: " + command);
}

}  // namespace

// The bytes are written exactly as given and no newline is added, so callers append "\n"
// themselves.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string ReadOrThrow(const std::string& path) {
  const auto bytes = lf::platform::ReadWholeFile(path);
  if (!bytes) throw FileError("cannot read " + path);
  return *bytes;
}

void WriteOrThrow(const std::string& path, const std::string& bytes) {
  if (!lf::platform::WriteWholeFile(path, bytes)) throw FileError("cannot write " + path);
}

// Only the first occurrence is taken: {"--key","k","a"} returns "k" and leaves {"a"}. An option
// given last throws. An absent option and an empty value both return "".
std::string TakeOption(Args& args, const std::string& option) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != option) continue;
    if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
    std::string value = args[i + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return value;
  }
  return {};
}

}  // namespace updatectl

int main(int argc, char** argv) {
  using namespace updatectl;
  // UsageError prints the usage text and exits 3, while FileError and any other std::exception
  // exit 2. The catch-all std::exception must stay last, or it would catch the two specific errors
  // first.
  try {
    return Run(CommandLine(argc, argv));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "updatectl: %s\n%s", e.what(), kUsageText);
    return kUsage;
  } catch (const FileError& e) {
    std::fprintf(stderr, "updatectl: %s\n", e.what());
    return kFailed;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "updatectl: %s\n", e.what());
    return kFailed;
  }
}
