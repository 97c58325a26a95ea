/*
 * Builds the client's settings from build-time macros and lets the bytes of an INI file override
 * them. A text value is replaced only when its key is present and non-empty, and UpdateCheck
 * changes only for a recognised yes or no word.
 */
#include "client/build_settings.h"

#include "common/ini.h"
#include "common/text.h"

#ifndef LF_DEFAULT_WEBROOT
#define LF_DEFAULT_WEBROOT "www.lfedu.example"
#endif
#ifndef LF_DIALOG_DEFAULT_WEBROOT
#define LF_DIALOG_DEFAULT_WEBROOT "cloud.lfedu.example"
#endif
#ifndef LF_CLIENT_UPDATE_URL
#define LF_CLIENT_UPDATE_URL "http://update.lfedu.example/lfeduclient/update.inf"
#endif
#ifndef LF_POPUP_SIZE_PREFIX
#define LF_POPUP_SIZE_PREFIX "http://www.lfedu.example/?dd"
#endif
#ifndef LF_CLIENT_UPDATE_CHECK
#define LF_CLIENT_UPDATE_CHECK 1
#endif

namespace lf::client {

// Each macro can be set at build time; the defaults above apply otherwise, and any non-zero
// UpdateCheck turns the check on.
BuildSettings BuildSettings::BuiltIn() {
  BuildSettings s;
  s.DefaultWebRoot = LF_DEFAULT_WEBROOT;
  s.DialogDefaultWebRoot = LF_DIALOG_DEFAULT_WEBROOT;
  s.UpdateURL = LF_CLIENT_UPDATE_URL;
  s.PopupSizePrefix = LF_POPUP_SIZE_PREFIX;
  s.UpdateCheck = LF_CLIENT_UPDATE_CHECK != 0;
  return s;
}

namespace {

void Override(const IniDocument& ini, std::string_view section, std::string_view key, std::string& target) {
  if (auto value = ini.Read(section, key); value && !value->empty()) {
    target = *value;
  }
}

}  // namespace

BuildSettings BuildSettings::WithOverrides(std::string_view fileBytes) const {
  // Works on a copy, so the settings it is called on stay unchanged.
  BuildSettings s = *this;
  const IniDocument ini = IniDocument::Parse(fileBytes);
  Override(ini, "Client", "DefaultWebRoot", s.DefaultWebRoot);
  Override(ini, "Client", "DialogDefaultWebRoot", s.DialogDefaultWebRoot);
  Override(ini, "Client", "PopupSizePrefix", s.PopupSizePrefix);
  Override(ini, "Update", "URL", s.UpdateURL);
  if (auto value = ini.Read("Client", "UpdateCheck"); value && !value->empty()) {
    // Case is ignored, so "TRUE" or "On" turn the check on; any other word, such as "2", keeps the
    // value it had.
    const std::string v = AsciiLower(*value);
    if (v == "1" || v == "true" || v == "yes" || v == "on") {
      s.UpdateCheck = true;
    } else if (v == "0" || v == "false" || v == "no" || v == "off") {
      s.UpdateCheck = false;
    }
  }
  return s;
}

}  // namespace lf::client
