// The client's build settings: addresses fixed when the programs are built, overridable
// at install time by a file beside the programs.
//
// The file is "lfedu-site.ini" in the programs' folder, INI text (ANSI, UTF-8 or UTF-16
// with a byte-order mark):
//
//   [Client]
//   DefaultWebRoot=www.school.example        ; platform address when the user set none
//   DialogDefaultWebRoot=cloud.school.example ; shown by the settings dialog for a file without one
//   PopupSizePrefix=http://www.school.example/?dd
//   UpdateCheck=1                            ; the update check at login: 1 on, 0 off
//   [Update]
//   URL=http://update.school.example/lfeduclient/update.inf
//
// A key that is absent or empty keeps the built-in value.
#pragma once

#include <string>
#include <string_view>

namespace lf::client {

inline constexpr std::string_view kSiteSettingsFile = "lfedu-site.ini";

struct BuildSettings {
  std::string DefaultWebRoot;
  std::string DialogDefaultWebRoot;
  std::string UpdateURL;        // the update control file the login window checks
  std::string PopupSizePrefix;  // what GetPopupSize puts before "&cwidth="
  bool UpdateCheck = true;      // whether a login window runs the update check

  // The values the build was configured with.
  static BuildSettings BuiltIn();
  // These settings with the file's values in place of the built-in ones.
  BuildSettings WithOverrides(std::string_view fileBytes) const;
};

}  // namespace lf::client
