// Where the updater finds the update server: an address fixed when the program is built,
// which a site file beside the programs can replace at install time.
//
// The file is "lfedu-site.ini" in the programs' folder (the client reads the same file):
//
//   [Update]
//   URL=http://update.school.example/lfeduclient/update.inf
//   AutoRun=1        ; optional: the wizard goes through its steps by itself (unattended
//                    ; updates in a computer room)
//
// An absent or empty key keeps the built-in address; AutoRun is off unless it is 1.
#pragma once

#include <string>
#include <string_view>

namespace lf::updater {

inline constexpr std::string_view kSiteSettingsFile = "lfedu-site.ini";

// The address the program was built with.
std::string BuiltInUpdateURL();
// The address the site file's bytes give, or builtIn.
std::string UpdateURLFromSiteFile(std::string_view siteFileBytes, const std::string& builtIn);
// The address for a program in programFolder: its site file's, or the built-in one.
std::string UpdateURLFor(const std::string& programFolder);
// Whether the site file beside a program in programFolder asks for unattended updates.
bool AutoRunFor(const std::string& programFolder);

}  // namespace lf::updater
