// updatectl checksum, version and szdd: what release engineers compute for a release.
#include <string>

#include "commands.h"
#include "engine/crc32.h"
#include "engine/platform.h"
#include "engine/szdd.h"
#include "engine/update_engine.h"

namespace updatectl {

// An unreadable file is reported on stderr and sets the exit code to kFailed, but the files after
// it are still printed.
int Checksum(const Args& args) {
  if (args.empty()) throw UsageError("checksum needs at least one FILE");
  int code = kOk;
  for (const std::string& file : args) {
    const auto size = lf::platform::FileSize(file);
    if (!size || !lf::platform::OpenForReading(file)) {
      std::fprintf(stderr, "updatectl: cannot read %s\n", file.c_str());
      code = kFailed;
      continue;
    }
    Print(file + " crc32=" + std::to_string(lf::FileCRC32(file)) + " bytesum=" +
          std::to_string(lf::FileByteSum(file)) + " size=" + std::to_string(*size) + "\n");
  }
  return code;
}

int Version(const Args& args) {
  if (args.size() != 1) throw UsageError("version needs exactly one FILE");
  const std::string& file = args[0];
  // A missing file is a FileError; a file without a version prints "none" and still returns kOk.
  if (!lf::platform::FileExists(file)) throw FileError("cannot read " + file);
  const lf::TUpdateEngine engine;
  const lf::tfvi v = engine.GetFileVersion(file);
  Print((lf::HasVersion(v) ? lf::VersionToStr(v) : std::string("none")) + "\n");
  return kOk;
}

int Szdd(const Args& args) {
  if (args.empty() || args.size() > 2) throw UsageError("szdd needs FILE and an optional OUT");
  const std::string& file = args[0];
  const auto data = lf::platform::ReadWholeFile(file);
  if (!data) throw FileError("cannot read " + file);
  // Without OUT, the name comes from SzddCompressedName, as in the usage text's a.exe -> a.ex_.
  const std::string out = args.size() == 2 ? args[1] : lf::SzddCompressedName(file);
  // The kept letter always comes from the input's name, even when OUT is named differently.
  if (!lf::platform::WriteWholeFile(out, lf::SzddCompress(*data, lf::SzddKeptLetter(file))))
    throw FileError("cannot write " + out);
  Print(out + "\n");
  return kOk;
}

}  // namespace updatectl
