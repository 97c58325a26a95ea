// The settings file sysparams.ini: section SYSTEM, key webroot, the platform address.
// Read and written through the INI module, so other sections and keys and the file's
// encoding and line ends survive a save.
#pragma once

#include <optional>
#include <string>

#include "client/seams.h"

namespace lf::client {

inline constexpr const char* kSettingsSection = "SYSTEM";
inline constexpr const char* kSettingsWebRootKey = "webroot";

// The webroot value of an existing settings file, `def` when it lacks the key; nothing
// when the file does not exist or cannot be read.
std::optional<std::string> ReadWebRoot(FileSystem& files, Environment& env, const std::string& def);

// The platform address at start: the file's value, `defaultWebRoot` when there is no
// file, no readable file, no key or an empty value.
std::string ReadStartWebRoot(FileSystem& files, Environment& env, const std::string& defaultWebRoot);

// Creates the settings folder (one level; its outcome not looked at), loads the file
// when it exists, writes webroot = value exactly as given and writes the file back.
// False when the existing file cannot be read or the file cannot be written; then
// nothing has changed on disk.
bool SaveWebRoot(FileSystem& files, Environment& env, const std::string& value);

}  // namespace lf::client
