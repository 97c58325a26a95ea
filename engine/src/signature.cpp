/*
 * Turns P-256 key pairs and signatures to and from base64 text, and checks detached signatures
 * against a list of public keys. A public key is the 65-byte uncompressed point, which starts with
 * 0x04. A private key is a text header followed by the 32-byte scalar and then that point, 97
 * bytes in all. The platform layer does the signing and verifying; this code frames the data and
 * checks its sizes.
 */
#include "engine/signature.h"

#include "engine/base64.h"

namespace lf {
namespace {

constexpr std::string_view kPrivateKeyHeader = "LFEDU-P256-PRIVATE-KEY";

}  // namespace

std::string FormatPublicKey(const platform::P256KeyPair& key) { return Base64EncodeBytes(key.publicPoint) + "\n"; }

std::string FormatPrivateKey(const platform::P256KeyPair& key) {
  return std::string(kPrivateKeyHeader) + "\n" + Base64EncodeBytes(key.privateScalar + key.publicPoint) + "\n";
}

std::optional<std::string> ParsePublicKey(std::string_view text) {
  auto point = Base64DecodeBytes(text);
  if (!point || point->size() != 65 || (*point)[0] != 0x04) return std::nullopt;
  return point;
}

std::optional<platform::P256KeyPair> ParsePrivateKey(std::string_view text) {
  if (text.substr(0, kPrivateKeyHeader.size()) != kPrivateKeyHeader) return std::nullopt;
  const auto bytes = Base64DecodeBytes(text.substr(kPrivateKeyHeader.size()));
  if (!bytes || bytes->size() != 97 || (*bytes)[32] != 0x04) return std::nullopt;
  return platform::P256KeyPair{bytes->substr(0, 32), bytes->substr(32)};
}

std::optional<std::string> SignDetached(const platform::P256KeyPair& key, std::string_view data) {
  const auto signature = platform::SignP256(key, data);
  if (!signature) return std::nullopt;
  return Base64EncodeBytes(*signature) + "\n";
}

bool VerifyDetached(std::string_view data, std::string_view signatureFile, const std::vector<std::string>& publicKeys) {
  const auto signature = Base64DecodeBytes(signatureFile);
  // A raw signature must be exactly 64 bytes; any other length fails before any key is tried.
  if (!signature || signature->size() != 64) return false;
  for (const std::string& text : publicKeys) {
    const auto point = ParsePublicKey(text);
    // The first key that parses and verifies wins. Keys that do not parse are skipped, and an
    // empty list gives false.
    if (point && platform::VerifyP256(*point, data, *signature)) return true;
  }
  return false;
}

}  // namespace lf
