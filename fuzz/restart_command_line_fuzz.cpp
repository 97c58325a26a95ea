// The restart helper's command line: any text either is refused or gives fields that
// keep their promises (a process id, an application, a temp folder, plain component
// names each once), and fields written in the engine's quoting come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "restart_command_line.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckPromises(std::string_view line) {
  const auto parsed = lf::restarter::ParseRestartCommandLine(line);
  const std::string_view rest = lf::restarter::SkipProgramName(line);
  Check(rest.size() <= line.size() && line.substr(line.size() - rest.size()) == rest);
  if (!parsed) return;
  Check(parsed->processId != 0);
  Check(!parsed->application.empty() && !parsed->tempFolder.empty());
  for (std::size_t i = 0; i < parsed->components.size(); ++i) {
    const std::string& name = parsed->components[i];
    Check(!name.empty() && name != "." && name != "..");
    Check(name.find_first_of("\\/:") == std::string::npos);
    for (std::size_t j = 0; j < i; ++j) Check(!lf::EqualsNoCase(parsed->components[j], name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckPromises(input);

  // NUL-separated fields: application, parameters, temp folder, then component names,
  // quoted the way the engine quotes them.
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    fields.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (fields.size() < 3) return 0;
  for (const auto field : fields)
    if (field.find('"') != std::string_view::npos) return 0;
  const auto quoted = [](std::string_view text) { return "\"" + std::string(text) + "\""; };
  std::string line = "4321 X " + quoted(fields[0]) + " " + quoted(fields[1]) + " " + quoted(fields[2]);
  for (std::size_t i = 3; i < fields.size(); ++i) line += (i == 3 ? " " : ";") + quoted(fields[i]);
  CheckPromises(line);
  const auto parsed = lf::restarter::ParseRestartCommandLine(line);
  if (fields[0].empty() || fields[2].empty()) {
    Check(!parsed);
    return 0;
  }
  Check(parsed.has_value());
  Check(parsed->processId == 4321 && !parsed->logging);
  Check(parsed->application == fields[0] && parsed->parameters == fields[1] && parsed->tempFolder == fields[2]);
  return 0;
}
