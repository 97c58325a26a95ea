// The update control file, read value by value the way the engine takes each kind of
// value. The engine opens its local copy again for every step, so each step sees the
// file as it is on disk at that moment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ini.h"
#include "engine/version.h"

namespace lf {

class ControlFile {
 public:
  ControlFile() = default;
  // Reads and decodes the file (ANSI code page, or UTF-16 / UTF-8 with a byte-order
  // mark). A missing or unreadable file reads as empty: every key gives its default.
  static ControlFile Open(const std::string& path);
  static ControlFile FromBytes(std::string_view bytes);

  bool Loaded() const { return loaded_; }

  // text: as read, or def when the key or the section is absent.
  std::string Text(std::string_view section, std::string_view key, std::string_view def = {}) const;
  // integer: decimal, or hexadecimal after "$", "0x" or "0X"; def when empty,
  // not a number or outside the signed 32-bit range.
  std::int32_t Integer(std::string_view section, std::string_view key, std::int32_t def) const;
  // flag: on only when the integer (def standing in) is exactly 1.
  bool Flag(std::string_view section, std::string_view key, bool def) const;
  // presence: any non-empty value, also "0".
  bool Presence(std::string_view section, std::string_view key) const;
  // message: "\n" (backslash, n) becomes a carriage return.
  std::string Message(std::string_view section, std::string_view key) const;
  // version: parsed as a file version.
  tfvi Version(std::string_view section, std::string_view key) const;

 private:
  IniDocument doc_;
  bool loaded_ = false;
};

// The integer rule of control files; nothing when the text does not give a number.
std::optional<std::int32_t> ParseControlInteger(std::string_view text);
// Every backslash-n pair of a message becomes one carriage return.
std::string ExpandMessage(std::string_view text);

}  // namespace lf
