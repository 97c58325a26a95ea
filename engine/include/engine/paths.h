// Path texts of the update engine: expanding the {NAME} prefixes of the control file,
// normalising a prefix's value, and the small folder helpers the engine's parts share.
// Paths are engine paths (Windows form, "\" as separator).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lf {

// Gives the value of one prefix name (already in upper case); an empty text when the
// name is not known.
using PrefixConverter = std::function<std::string(const std::string& upperName)>;

// At most this many prefixes are expanded in one text; later names stay as written.
// Only a converter whose values keep naming new prefixes gets near it.
inline constexpr std::size_t kMaxPrefixExpansions = 1024;

// Expands every {NAME} of a text. The walk remembers the first "{" (a second "{" before
// the closing "}" is ordinary text); at a "}" the name between the braces, upper-cased,
// goes to `convert`. A non-empty value replaces the braces and the name, and the walk
// goes on at the first character of the inserted value, so a value holding further
// prefixes is expanded too; an empty value leaves the text as it is and the walk goes on
// after the "}". A name met again inside a value inserted for that same name is left as
// written (a folder called {APP} would otherwise expand forever), and after
// kMaxPrefixExpansions expansions the remaining names are left as written.
[[nodiscard]] std::string WalkPrefixes(std::string_view text, const PrefixConverter& convert);

// The value a prefix stands for: with a backslash appended, then the trailing backslash
// removed when the text is longer than 3 characters with ":" as its second character,
// or "." appended otherwise. C:\Windows\ -> C:\Windows, C:\ -> C:\., \\server\share ->
// \\server\share\., an empty value -> ".".
[[nodiscard]] std::string NormalisePrefixValue(std::string value);

// Appends "\" to a non-empty path that does not end in one; an empty path stays empty.
[[nodiscard]] std::string AddBackslash(std::string path);

// True when the path names an existing directory.
[[nodiscard]] bool DirExists(const std::string& path);

// Makes sure a directory and all its missing parents exist. An empty path, a drive
// ("C:") and an existing directory count as existing; false when a directory cannot be
// created.
bool ForceDirs(const std::string& path);

}  // namespace lf
