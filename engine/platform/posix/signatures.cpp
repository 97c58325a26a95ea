// ECDSA P-256 through OpenSSL's libcrypto.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "engine/platform.h"

namespace lf::platform {
namespace {

// Adapts an OpenSSL free function to unique_ptr, so that each handle is released on every early
// return.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using Sig = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A key from its parts: the public point, and the private scalar when signing.
Pkey MakeKey(std::string_view publicPoint, std::string_view privateScalar) {
  // Only the 65-byte uncompressed form is taken: 0x04 followed by X and Y of 32 bytes each.
  if (publicPoint.size() != 65 || publicPoint[0] != 0x04) return nullptr;
  ParamBuild build(OSSL_PARAM_BLD_new());
  Bignum priv;
  if (!build || !OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
      !OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, publicPoint.data(), publicPoint.size()))
    return nullptr;
  if (!privateScalar.empty()) {
    // The scalar is read as big-endian bytes. The BIGNUM stays alive until the end of the
    // function, past the point where the parameters are built from it.
    priv.reset(BN_bin2bn(Bytes(privateScalar), static_cast<int>(privateScalar.size()), nullptr));
    if (!priv || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get())) return nullptr;
  }
  Params params(OSSL_PARAM_BLD_to_param(build.get()));
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  // With a private scalar the key is built as a full key pair; without one it is built as a public
  // key, which can only verify.
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &key, privateScalar.empty() ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR,
                        params.get()) <= 0)
    return nullptr;
  return Pkey(key);
}

// Left-pads with zeros to exactly 32 bytes. For example, a scalar whose top byte is zero has 31
// significant bytes and comes back as 32. A value wider than 32 bytes makes BN_bn2binpad fail, and
// the result is empty.
std::string Fixed32(const BIGNUM* n) {
  std::string out(32, '\0');
  if (BN_bn2binpad(n, reinterpret_cast<unsigned char*>(out.data()), 32) != 32) return {};
  return out;
}

}  // namespace

std::optional<P256KeyPair> GenerateP256KeyPair() {
  Pkey key(EVP_EC_gen("prime256v1"));
  if (!key) return std::nullopt;
  BIGNUM* priv = nullptr;
  // The BIGNUM returned belongs to the caller, so it is wrapped at once to be freed.
  if (!EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &priv)) return std::nullopt;
  Bignum owned(priv);
  P256KeyPair pair;
  pair.privateScalar = Fixed32(priv);
  pair.publicPoint.resize(65);
  std::size_t length = 0;
  // The length check rejects any public key encoding other than the 65-byte one that MakeKey
  // accepts.
  if (pair.privateScalar.empty() ||
      !EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                       reinterpret_cast<unsigned char*>(pair.publicPoint.data()), 65, &length) ||
      length != 65)
    return std::nullopt;
  return pair;
}

std::optional<std::string> SignP256(const P256KeyPair& pair, std::string_view data) {
  if (pair.privateScalar.size() != 32) return std::nullopt;
  Pkey key = MakeKey(pair.publicPoint, pair.privateScalar);
  MdCtx md(EVP_MD_CTX_new());
  std::size_t length = 0;
  // The first EVP_DigestSign, with no buffer, only reports the largest DER signature size.
  if (!key || !md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) <= 0 ||
      EVP_DigestSign(md.get(), nullptr, &length, Bytes(data), data.size()) <= 0)
    return std::nullopt;
  std::string der(length, '\0');
  // The second call writes the DER signature and sets length to its real size, which can be
  // smaller.
  if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(der.data()), &length, Bytes(data), data.size()) <= 0)
    return std::nullopt;
  const unsigned char* p = Bytes(der);
  // Turns the DER signature into the fixed 64-byte form: r then s, 32 bytes each.
  Sig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(length)));
  if (!sig) return std::nullopt;
  const std::string r = Fixed32(ECDSA_SIG_get0_r(sig.get())), s = Fixed32(ECDSA_SIG_get0_s(sig.get()));
  if (r.empty() || s.empty()) return std::nullopt;
  return r + s;
}

bool VerifyP256(std::string_view publicPoint, std::string_view data, std::string_view signature) {
  if (signature.size() != 64) return false;
  Pkey key = MakeKey(publicPoint, {});
  Sig sig(ECDSA_SIG_new());
  if (!key || !sig) return false;
  BIGNUM* r = BN_bin2bn(Bytes(signature), 32, nullptr);
  BIGNUM* s = BN_bin2bn(Bytes(signature) + 32, 32, nullptr);
  // On success ECDSA_SIG_set0 takes over r and s; on failure they are still freed here.
  if (!r || !s || !ECDSA_SIG_set0(sig.get(), r, s)) {
    BN_free(r);
    BN_free(s);
    return false;
  }
  unsigned char* der = nullptr;
  // EVP_DigestVerify takes DER, so r and s are encoded back into it.
  const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
  if (derLength <= 0) return false;
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(der, [](unsigned char* q) { OPENSSL_free(q); });
  MdCtx md(EVP_MD_CTX_new());
  // Only 1 means a match: 0 is a mismatch and a negative value is an error.
  return md && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) > 0 &&
         EVP_DigestVerify(md.get(), der, static_cast<std::size_t>(derLength), Bytes(data), data.size()) == 1;
}

}  // namespace lf::platform
