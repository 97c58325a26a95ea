// Reading the update server's address from the build and the site file.
#include "site_settings.h"

#include <optional>

#include "common/ini.h"
#include "engine/platform.h"

#ifndef LF_UPDATER_UPDATE_URL
#error "LF_UPDATER_UPDATE_URL (the update control file's address) must be defined"
#endif

namespace lf::updater {

std::string BuiltInUpdateURL() { return LF_UPDATER_UPDATE_URL; }

// Reads the URL key of the Update section; the tests expect the section and key names to match in
// any letter case, spaces around "=" to be dropped, and UTF-16 files to be read.
std::string UpdateURLFromSiteFile(std::string_view siteFileBytes, const std::string& builtIn) {
  const auto url = IniDocument::Parse(siteFileBytes).Read("Update", "URL");
  // A key that is absent or has an empty value both fall back to builtIn.
  return url && !url->empty() ? *url : builtIn;
}

namespace {

std::optional<std::string> SiteFile(const std::string& programFolder) {
  std::string path = programFolder;
  // A separator is added only when the folder lacks one; an empty folder leaves a bare file name,
  // looked up relative to the current directory.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return platform::ReadWholeFile(path + std::string(kSiteSettingsFile));
}

}  // namespace

std::string UpdateURLFor(const std::string& programFolder) {
  const auto bytes = SiteFile(programFolder);
  // No readable site file means the built-in address.
  return bytes ? UpdateURLFromSiteFile(*bytes, BuiltInUpdateURL()) : BuiltInUpdateURL();
}

bool AutoRunFor(const std::string& programFolder) {
  const auto bytes = SiteFile(programFolder);
  // Unattended only for the exact value "1"; a missing file, section or key reads as "0", and
  // values such as "yes" count as off.
  return bytes && IniDocument::Parse(*bytes).ReadString("Update", "AutoRun", "0") == "1";
}

}  // namespace lf::updater
