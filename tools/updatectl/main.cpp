// updatectl: the update engine's console front end.
#include <cstdio>
#include <cstring>

namespace {

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: updatectl <command> [arguments]\n"
      "\n"
      "commands:\n"
      "  inf FILE [options]       show what the engine reads from a control file (JSON)\n"
      "  checksum FILE...         checksums a control file's newchecksum must carry\n"
      "  version FILE             a program's file version\n"
      "  szdd FILE [OUT]          compress a file for an entry marked compressed\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  PrintUsage(stderr);
  return 3;
}
