// updatectl diff: makes the patch file that turns one release of a file into the next.
#include <string>

#include "commands.h"
#include "engine/patch_file.h"
#include "engine/platform.h"

namespace updatectl {

int Diff(const Args& args) {
  if (args.size() != 3) throw UsageError("diff needs OLD, NEW and PATCH");
  const auto oldBytes = lf::platform::ReadWholeFile(args[0]);
  if (!oldBytes) throw FileError("cannot read " + args[0]);
  const auto newBytes = lf::platform::ReadWholeFile(args[1]);
  if (!newBytes) throw FileError("cannot read " + args[1]);
  const std::string patch = lf::MakePatch(*oldBytes, *newBytes);
  if (!lf::platform::WriteWholeFile(args[2], patch)) throw FileError("cannot write " + args[2]);
  Print(args[2] + " size=" + std::to_string(patch.size()) + " new=" + std::to_string(newBytes->size()) + "\n");
  return kOk;
}

}  // namespace updatectl
