/*
 * Reads and writes the webroot value of the settings file through the INI module; reading gives
 * nothing when the file is absent or unreadable, and a save keeps the file's other content.
 */
#include "client/settings_file.h"

#include "client/utils.h"
#include "common/ini.h"

namespace lf::client {

std::optional<std::string> ReadWebRoot(FileSystem& files, Environment& env, const std::string& def) {
  const std::string path = SettingsFilePath(env);
  if (!files.FileExists(path)) {
    return std::nullopt;
  }
  const auto bytes = files.ReadFile(path);
  if (!bytes) {
    return std::nullopt;
  }
  return IniDocument::Parse(*bytes).ReadString(kSettingsSection, kSettingsWebRootKey, def);
}

std::string ReadStartWebRoot(FileSystem& files, Environment& env, const std::string& defaultWebRoot) {
  // Example: a file holding an empty webroot gives the default, just as a missing file does.
  std::string webRoot = ReadWebRoot(files, env, defaultWebRoot).value_or("");
  return webRoot.empty() ? defaultWebRoot : webRoot;
}

bool SaveWebRoot(FileSystem& files, Environment& env, const std::string& value) {
  (void)files.CreateDirectory(GetConfigDir(env));
  const std::string path = SettingsFilePath(env);
  // With no existing file, a fresh document holding only this section and key is written.
  IniDocument ini;
  if (files.FileExists(path)) {
    const auto bytes = files.ReadFile(path);
    if (!bytes) {
      return false;  // never replace a file whose other content could not be read
    }
    ini = IniDocument::Parse(*bytes);
  }
  ini.WriteString(kSettingsSection, kSettingsWebRootKey, value);
  return files.WriteFile(path, ini.Serialize());
}

}  // namespace lf::client
