// The control-file reader: any bytes must parse, read and write back without a fault.
// Checks: a document that is not edited serializes to the bytes it was parsed from;
// every value read is at most 2047 UTF-16 units; a key written and read back gives what
// was written, and the other keys keep their values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/ini.h"
#include "common/text.h"
#include "engine/control_file.h"
#include "engine/platform.h"

// The reader opens files through the platform; the fuzzer hands it bytes directly.
namespace lf::platform {
std::optional<std::string> ReadWholeFile(const std::string&) { return std::nullopt; }
}  // namespace lf::platform

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lf::IniDocument doc = lf::IniDocument::Parse(bytes);
  if (doc.Serialize() != bytes) std::abort();

  const lf::ControlFile cf = lf::ControlFile::FromBytes(bytes);
  for (const std::string& section : doc.Sections()) {
    for (const std::string& key : doc.Keys(section)) {
      const auto value = doc.Read(section, key);
      if (!value || lf::Utf16Length(*value) > lf::IniDocument::kMaxValueUnits) std::abort();
      (void)cf.Integer(section, key, -1);
      (void)cf.Flag(section, key, true);
      (void)cf.Message(section, key);
      (void)cf.Version(section, key);
    }
  }

  // Writing one key changes that key and no other.
  const auto before = doc.Read("update", "descr");
  doc.WriteString("files", "count", "42");
  const lf::IniDocument again = lf::IniDocument::Parse(doc.Serialize());
  if (again.Read("files", "count") != std::optional<std::string>("42")) std::abort();
  if (again.Read("update", "descr") != before) std::abort();
  return 0;
}
