// Signing what a test publishes, as a maker's release engineer does: control files get a
// detached signature by a test key, file sections the SHA-256 of what the server serves.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "engine/sha256.h"
#include "engine/signature.h"
#include "local_servers.h"

namespace lf::test {

// A key of tests/fixtures/keys by name: "demo-update-key" (the key the programs carry),
// "rotated-update-key", "stranger-key".
inline std::filesystem::path TestKeyFile(const std::string& name, bool privateHalf) {
  return LocalPath(std::string(LF_TEST_DATA) + "/fixtures/keys/" + name +
                   (privateHalf ? ".TEST-ONLY-PRIVATE" : ".pub"));
}

inline std::string ReadKeyText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The public-key text of a test key, for an engine's UpdateKeys.
inline std::string TestPublicKey(const std::string& name = "demo-update-key") {
  return ReadKeyText(TestKeyFile(name, false));
}

// Writes `file`.sig: the file's signature by the named test key.
inline void SignWithTestKey(const std::filesystem::path& file, const std::string& key = "demo-update-key") {
  const auto pair = ParsePrivateKey(ReadKeyText(TestKeyFile(key, true)));
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const auto signature = pair ? SignDetached(*pair, bytes) : std::nullopt;
  if (!signature) throw std::runtime_error("cannot sign " + file.string());
  std::filesystem::path sig = file;
  sig += ".sig";
  std::ofstream(sig, std::ios::binary) << *signature;
}

// "sha256=<hex>\r\n" for a file section.
inline std::string Sha256Line(const std::string& bytes) { return "sha256=" + DigestHex(Sha256Of(bytes)) + "\r\n"; }
inline std::string Sha256LineOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Sha256Line(std::string{std::istreambuf_iterator<char>(in), {}});
}

}  // namespace lf::test
