// Signed updates: the keys an update's control file is checked against, and the text
// forms of keys and signatures that the publisher's tools write and the engine reads.
//
//   public key   one line: Base64 of the 65-byte point (0x04, X, Y)
//   private key  "LFEDU-P256-PRIVATE-KEY" on the first line, then Base64 of the 32-byte
//                scalar followed by the 65-byte point
//   signature    one line: Base64 of r and s (32 bytes each), for FILE in FILE.sig
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform.h"

namespace lf {

// The public keys this program was built with (none when the maker builds without).
// Defined by the program's build, not by the engine: programs link the keys the build
// was configured with, unit tests link none (see engine/keys).
const std::vector<std::string>& BuiltInUpdateKeys();

std::string FormatPublicKey(const platform::P256KeyPair& key);
std::string FormatPrivateKey(const platform::P256KeyPair& key);
// The point of a public-key text; nothing when it is not one.
std::optional<std::string> ParsePublicKey(std::string_view text);
std::optional<platform::P256KeyPair> ParsePrivateKey(std::string_view text);

// The signature file for `data`; nothing when the key cannot sign.
std::optional<std::string> SignDetached(const platform::P256KeyPair& key, std::string_view data);
// Whether `signatureFile` is a signature of `data` by one of `publicKeys` (key texts).
bool VerifyDetached(std::string_view data, std::string_view signatureFile, const std::vector<std::string>& publicKeys);

}  // namespace lf
