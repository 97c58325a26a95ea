// The small routines the client's windows share: the settings folder, finding the
// whiteboard program and handing it a course, the browser-emulation value, popup sizes
// declared by a page's links.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/browser.h"
#include "client/build_settings.h"
#include "client/seams.h"

namespace lf::client {

// ---- Paths ----------------------------------------------------------------------------

// The folder of a path with its trailing separator ("\" or "/"), or empty text.
std::string FolderOf(std::string_view path);
// The name after the last separator.
std::string FileNameOf(std::string_view path);
// folder + separator + name, the separator of the platform's style.
std::string JoinPath(PathStyle style, std::string_view folder, std::string_view name);

// The settings folder. Windows: APPDATA + "\lfeduConfig" (with APPDATA unset,
// "\lfeduConfig"). Posix: $XDG_CONFIG_HOME (else $HOME/.config) + "/lfeduConfig".
std::string GetConfigDir(Environment& env);
// The settings file inside it: "sysparams.ini".
std::string SettingsFilePath(Environment& env);

// The build settings with the file beside the program applied, when there is one.
BuildSettings LoadBuildSettings(const BuildSettings& builtIn, FileSystem& files, Environment& env);

// ---- Whiteboard program -------------------------------------------------------------

inline constexpr std::string_view kWhiteboardWindowClass = "LFTMainFrame";
inline constexpr unsigned kCourseMessage = 3027;  // WM_USER + 2003
inline constexpr std::string_view kCourseMessageKey = "SOFTWARE\\lfmsg";
inline constexpr std::string_view kCourseMessageValue = "msgbody";
// How long a hand-off waits for a running whiteboard to handle the message.
inline constexpr int kCourseMessageTimeoutMs = 10000;

// The whiteboard program from its install keys under HKEY_LOCAL_MACHINE: the first key of
// the list that opens settles the lookup; empty text unless the file exists.
std::string FindWhiteboardExe(Registry& registry, FileSystem& files);
// Natively: the first of VelaBoardPro, VelaPanelPro found as a file in a folder of `path`
// (a colon-separated list, as $PATH); empty text when none.
std::string FindWhiteboardOnPath(std::string_view path, FileSystem& files);

using WindowHandle = WhiteboardChannel::WindowHandle;
WindowHandle FindWhiteboardWindow(WhiteboardChannel& channel);
// Writes HKEY_CURRENT_USER\SOFTWARE\lfmsg, msgbody = text; a key that cannot be opened
// or created is passed over.
void WriteCourseMessage(Registry& registry, const std::string& text);
// Sends message 3027 (wParam 0) to the window and waits for it to be handled, at most
// kCourseMessageTimeoutMs; true when it was handled in time.
bool SendCourseMessage(WhiteboardChannel& channel, WindowHandle window, const std::string& text);

// ---- Browser emulation --------------------------------------------------------------

inline constexpr std::string_view kBrowserEmulationKey =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
inline constexpr std::uint32_t kBrowserEmulationIE8 = 8000;
// Writes the value named after the running program's file name (8000: IE8 standards
// mode); false when it could not be written.
bool SetBrowserEmulation(Registry& registry, Environment& env);

// ---- Popup sizes ----------------------------------------------------------------------

// The size the shown document declares for the link that leads to `address`:
// prefix + "&cwidth=" + fwidth + "&cheight=" + fheight of the last a element whose href
// is exactly `address`; empty when there is none or the last match lacks an attribute.
std::string GetPopupSize(Browser& browser, const std::string& address, std::string_view prefix);
// The text after the first occurrence of `key` up to the next '&' or the end; empty when
// the key does not occur.
std::string GetQueryValue(std::string_view key, std::string_view text);

struct PopupSize {
  int width;
  int height;
};
// The size GetPopupSize's text declares, both values whole decimal numbers from 1 to
// 32767 (blanks around them allowed), `extraWidth` and `extraHeight` added; nothing when
// the text declares no size or either value is not such a number.
std::optional<PopupSize> DeclaredPopupSize(std::string_view size, int extraWidth, int extraHeight);

}  // namespace lf::client
