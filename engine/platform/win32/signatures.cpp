// ECDSA P-256 through the system's cryptography (CNG), which every supported Windows has.
#include "windows_headers.h"

#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "engine/platform.h"
#include "engine/sha256.h"

namespace lf::platform {
namespace {

// NTSTATUS success and informational codes are non-negative; only negative values are errors.
bool Ok(NTSTATUS status) { return status >= 0; }

// Owns the ECDSA P-256 provider for one call; get() is null when opening failed, and every user
// checks that first.
class Algorithm {
 public:
  Algorithm() {
    if (!Ok(::BCryptOpenAlgorithmProvider(&handle_, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) handle_ = nullptr;
  }
  ~Algorithm() {
    if (handle_) ::BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// Owns a key handle that the import or generate call fills through put(); it is destroyed when the
// scope ends.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (handle_) ::BCryptDestroyKey(handle_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  BCRYPT_KEY_HANDLE* put() { return &handle_; }
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// The system's key blob: a header, X, Y and, for a private key, the scalar.
std::vector<UCHAR> Blob(std::string_view publicPoint, std::string_view privateScalar) {
  BCRYPT_ECCKEY_BLOB header{};
  // The magic follows whether a scalar is given, and it must match the blob type Import passes.
  header.dwMagic = privateScalar.empty() ? BCRYPT_ECDSA_PUBLIC_P256_MAGIC : BCRYPT_ECDSA_PRIVATE_P256_MAGIC;
  // Bytes per coordinate and per scalar on P-256.
  header.cbKey = 32;
  std::vector<UCHAR> blob(sizeof header);
  std::memcpy(blob.data(), &header, sizeof header);
  // Skips the leading 0x04 of the uncompressed point, leaving X then Y (64 bytes); Import has
  // already checked both the 65-byte size and that prefix.
  blob.insert(blob.end(), publicPoint.begin() + 1, publicPoint.end());
  // An empty scalar adds nothing, giving header plus 64 bytes for a public key, or plus 96 with
  // the scalar.
  blob.insert(blob.end(), privateScalar.begin(), privateScalar.end());
  return blob;
}

bool Import(const Algorithm& algorithm, std::string_view publicPoint, std::string_view privateScalar, Key& key) {
  // Only the 65-byte uncompressed point form is accepted; the scalar's length is left to the
  // caller.
  if (!algorithm.get() || publicPoint.size() != 65 || publicPoint[0] != 0x04) return false;
  std::vector<UCHAR> blob = Blob(publicPoint, privateScalar);
  return Ok(::BCryptImportKeyPair(algorithm.get(), nullptr,
                                  privateScalar.empty() ? BCRYPT_ECCPUBLIC_BLOB : BCRYPT_ECCPRIVATE_BLOB, key.put(),
                                  blob.data(), static_cast<ULONG>(blob.size()), 0));
}

}  // namespace

std::optional<P256KeyPair> GenerateP256KeyPair() {
  Algorithm algorithm;
  Key key;
  // The key must be finalized before it can be exported.
  if (!algorithm.get() || !Ok(::BCryptGenerateKeyPair(algorithm.get(), key.put(), 256, 0)) ||
      !Ok(::BCryptFinalizeKeyPair(key.get(), 0)))
    return std::nullopt;
  ULONG size = 0;
  // The first export has no buffer and only reports the size it needs.
  if (!Ok(::BCryptExportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, nullptr, 0, &size, 0))) return std::nullopt;
  std::vector<UCHAR> blob(size);
  // X, Y and the scalar are 32 bytes each, hence the header plus 96.
  if (!Ok(::BCryptExportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(), size, &size, 0)) ||
      size != sizeof(BCRYPT_ECCKEY_BLOB) + 96)
    return std::nullopt;
  const char* parts = reinterpret_cast<const char*>(blob.data()) + sizeof(BCRYPT_ECCKEY_BLOB);
  P256KeyPair pair;
  // The public point is rebuilt in the same 65-byte 0x04 form that Import expects back.
  pair.publicPoint = std::string(1, '\x04') + std::string(parts, 64);
  pair.privateScalar.assign(parts + 64, 32);
  return pair;
}

std::optional<std::string> SignP256(const P256KeyPair& pair, std::string_view data) {
  Algorithm algorithm;
  Key key;
  // Import does not check the scalar, so its 32-byte length is checked here.
  if (pair.privateScalar.size() != 32 || !Import(algorithm, pair.publicPoint, pair.privateScalar, key))
    return std::nullopt;
  // The system's ECDSA signs a hash, so the data's SHA-256 digest is what is signed.
  Sha256Digest digest = Sha256Of(data);
  // The signature is r then s, 32 bytes each, in fixed-size form.
  std::string signature(64, '\0');
  ULONG size = 0;
  if (!Ok(::BCryptSignHash(key.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                           reinterpret_cast<PUCHAR>(signature.data()), 64, &size, 0)) ||
      size != 64)
    return std::nullopt;
  return signature;
}

bool VerifyP256(std::string_view publicPoint, std::string_view data, std::string_view signature) {
  Algorithm algorithm;
  Key key;
  if (signature.size() != 64 || !Import(algorithm, publicPoint, {}, key)) return false;
  Sha256Digest digest = Sha256Of(data);
  // The verify call takes a non-const buffer, so the view is copied.
  std::string sig(signature);
  return Ok(::BCryptVerifySignature(key.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                                    reinterpret_cast<PUCHAR>(sig.data()), 64, 0));
}

}  // namespace lf::platform
