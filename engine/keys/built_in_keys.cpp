// The update signing keys a program carries: LF_UPDATE_PUBLIC_KEYS, public-key texts
// separated by ";" or ",", as the build was configured. Built twice: with the configured
// keys for the programs, and with none for the unit tests of the engine's own rules.
#include <string>
#include <string_view>
#include <vector>

#ifndef LF_UPDATE_PUBLIC_KEYS
#define LF_UPDATE_PUBLIC_KEYS ""
#endif

namespace lf {

const std::vector<std::string>& BuiltInUpdateKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> list;
    std::string current;
    for (const char c : std::string(LF_UPDATE_PUBLIC_KEYS) + ";") {
      if (c == ';' || c == ',') {
        if (!current.empty()) list.push_back(current);
        current.clear();
      } else if (c != ' ') {
        current += c;
      }
    }
    return list;
  }();
  return keys;
}

}  // namespace lf
