/*
 * Gathers path helpers, the lookups of the whiteboard program and its window, the course hand-off
 * through the registry and a window message, the browser-emulation value, and popup sizes read
 * from a page's links. Paths are split at either separator but joined with the platform's own.
 * GetPopupSize builds the size as query-like text from a link's attributes, and DeclaredPopupSize
 * parses it back with GetQueryValue and a range check.
 */
#include "client/utils.h"

#include <array>
#include <charconv>

namespace lf::client {

// ---- Paths ----------------------------------------------------------------------------

namespace {

std::size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

char Separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

}  // namespace

std::string FolderOf(std::string_view path) {
  const std::size_t pos = LastSeparator(path);
  // Example: "C:\a\b.exe" gives "C:\a\"; a name with no separator gives empty text.
  return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string FileNameOf(std::string_view path) {
  const std::size_t pos = LastSeparator(path);
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string JoinPath(PathStyle style, std::string_view folder, std::string_view name) {
  std::string out(folder);
  // A separator is added only when the folder lacks one, so "dir/" and "dir" both give "dir/name";
  // an empty folder gives a path that starts with a separator.
  if (out.empty() || (out.back() != '\\' && out.back() != '/')) {
    out += Separator(style);
  }
  out += name;
  return out;
}

std::string GetConfigDir(Environment& env) {
  if (env.Style() == PathStyle::Windows) {
    return env.Get("APPDATA").value_or("") + "\\lfeduConfig";
  }
  std::string base = env.Get("XDG_CONFIG_HOME").value_or("");
  // An empty XDG_CONFIG_HOME counts as unset; with HOME unset too the folder falls under
  // "/.config".
  if (base.empty()) {
    base = env.Get("HOME").value_or("") + "/.config";
  }
  return JoinPath(PathStyle::Posix, base, "lfeduConfig");
}

std::string SettingsFilePath(Environment& env) {
  return JoinPath(env.Style(), GetConfigDir(env), "sysparams.ini");
}

BuildSettings LoadBuildSettings(const BuildSettings& builtIn, FileSystem& files, Environment& env) {
  const std::string path = JoinPath(env.Style(), FolderOf(env.ProgramPath()), kSiteSettingsFile);
  if (!files.FileExists(path)) {
    return builtIn;
  }
  const auto bytes = files.ReadFile(path);
  // An unreadable file falls back to the built-in settings, just as a missing one does.
  return bytes ? builtIn.WithOverrides(*bytes) : builtIn;
}

// ---- Whiteboard program -------------------------------------------------------------

std::string FindWhiteboardExe(Registry& registry, FileSystem& files) {
  struct Install {
    const char* key;
    const char* exe;
  };
  static constexpr std::array<Install, 4> kInstalls{{
      {"SOFTWARE\\Wow6432Node\\Korvane\\VelaBoardPro", "\\VelaBoardPro.exe"},
      {"SOFTWARE\\Korvane\\VelaBoardPro", "\\VelaBoardPro.exe"},
      {"SOFTWARE\\Wow6432Node\\Korvane\\VelaPanelPro", "\\VelaPanelPro.exe"},
      {"SOFTWARE\\Korvane\\VelaPanelPro", "\\VelaPanelPro.exe"},
  }};
  std::string candidate;
  for (const Install& install : kInstalls) {
    const Registry::Read read = registry.ReadMachineString(install.key, "InstallPath");
    // The read reports an opened key apart from its value, so only a key that does not open moves
    // on to the next entry.
    if (!read.keyOpened) {
      continue;
    }
    // The first key that opens settles the lookup, whatever it holds.
    if (read.value && files.DirectoryExists(*read.value)) {
      // The name brings its own leading backslash, so the install path is joined without looking
      // at its end.
      candidate = *read.value + install.exe;
    }
    break;
  }
  return !candidate.empty() && files.FileExists(candidate) ? candidate : std::string();
}

std::string FindWhiteboardOnPath(std::string_view path, FileSystem& files) {
  // Every folder is tried for the first name before the second, so the first name wins even when
  // it lies in a later folder.
  for (const char* name : {"VelaBoardPro", "VelaPanelPro"}) {
    std::size_t begin = 0;
    // Using <= gives a trailing colon one last empty entry; empty entries are skipped, and begin
    // moving past the end stops the loop.
    while (begin <= path.size()) {
      std::size_t end = path.find(':', begin);
      if (end == std::string_view::npos) {
        end = path.size();
      }
      const std::string_view folder = path.substr(begin, end - begin);
      if (!folder.empty()) {
        const std::string candidate = JoinPath(PathStyle::Posix, folder, name);
        if (files.FileExists(candidate)) {
          return candidate;
        }
      }
      begin = end + 1;
    }
  }
  return {};
}

WindowHandle FindWhiteboardWindow(WhiteboardChannel& channel) {
  return channel.FindWindowOfClass(std::string(kWhiteboardWindowClass));
}

void WriteCourseMessage(Registry& registry, const std::string& text) {
  (void)registry.WriteUserString(std::string(kCourseMessageKey), std::string(kCourseMessageValue), text);
}

bool SendCourseMessage(WhiteboardChannel& channel, WindowHandle window, const std::string& text) {
  return channel.SendTextMessage(window, kCourseMessage, text, kCourseMessageTimeoutMs) ==
         WhiteboardChannel::SendResult::Handled;
}

// ---- Browser emulation --------------------------------------------------------------

bool SetBrowserEmulation(Registry& registry, Environment& env) {
  return registry.WriteUserDword(std::string(kBrowserEmulationKey), FileNameOf(env.ProgramPath()),
                                 kBrowserEmulationIE8);
}

// ---- Popup sizes ----------------------------------------------------------------------

std::string GetPopupSize(Browser& browser, const std::string& address, std::string_view prefix) {
  std::string result;
  for (const DocumentLink& link : browser.DocumentLinks()) {
    if (link.href != address) {
      continue;
    }
    // A later matching link overwrites an earlier result and one lacking either attribute clears
    // it, so only the last match counts; example: prefix P with 800 and 600 gives
    // "P&cwidth=800&cheight=600".
    if (link.fwidth && link.fheight) {
      result = std::string(prefix) + "&cwidth=" + *link.fwidth + "&cheight=" + *link.fheight;
    } else {
      result.clear();
    }
  }
  return result;
}

std::string GetQueryValue(std::string_view key, std::string_view text) {
  // The key is searched anywhere in the text; example: key "&h=" in "x&h=5&y" gives "5".
  const std::size_t pos = text.find(key);
  if (pos == std::string_view::npos) {
    return {};
  }
  const std::string_view rest = text.substr(pos + key.size());
  return std::string(rest.substr(0, rest.find('&')));
}

namespace {

std::optional<int> WholeDimension(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  int value = 0;
  // The end check rejects trailing text such as "800px"; the range check rejects 0 and negatives,
  // and an overflowing number already fails through ec.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 32767) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<PopupSize> DeclaredPopupSize(std::string_view size, int extraWidth, int extraHeight) {
  if (size.find("cwidth") == std::string_view::npos) {
    return std::nullopt;
  }
  const auto width = WholeDimension(GetQueryValue("&cwidth=", size));
  const auto height = WholeDimension(GetQueryValue("&cheight=", size));
  if (!width || !height) {
    return std::nullopt;
  }
  // Example: "P&cwidth=800&cheight=600" with extras 10 and 30 gives 810 by 630; the extras can
  // take the result above 32767.
  return PopupSize{*width + extraWidth, *height + extraHeight};
}

}  // namespace lf::client
