// updatectl keygen, sign and verify: the publisher's side of signed updates.
#include <string>

#include "commands.h"
#include "engine/platform.h"
#include "engine/signature.h"

namespace updatectl {

// Keygen takes exactly two paths, the private key file first and the public key file second; both
// are written from the same generated P-256 pair, private before public.
int Keygen(const Args& args) {
  if (args.size() != 2) throw UsageError("keygen needs PRIVATE and PUBLIC");
  const auto key = lf::platform::GenerateP256KeyPair();
  if (!key) throw std::runtime_error("cannot make a key pair");
  WriteOrThrow(args[0], lf::FormatPrivateKey(*key));
  WriteOrThrow(args[1], lf::FormatPublicKey(*key));
  return kOk;
}

// The key is parsed once before any file is read, so a key file that does not parse signs nothing.
// Every argument left after --key is taken out is a file, and each gets its detached signature
// beside it under the file's name plus ".sig".
int Sign(const Args& given) {
  Args args = given;
  const std::string keyFile = TakeOption(args, "--key");
  if (keyFile.empty() || args.empty()) throw UsageError("sign needs FILE... and --key PRIVATE");
  const auto key = lf::ParsePrivateKey(ReadOrThrow(keyFile));
  if (!key) throw FileError(keyFile + " is not a private key of updatectl keygen");
  for (const std::string& file : args) {
    const auto signature = lf::SignDetached(*key, ReadOrThrow(file));
    if (!signature) throw std::runtime_error("cannot sign with " + keyFile);
    WriteOrThrow(file + ".sig", *signature);
  }
  return kOk;
}

// A bad signature does not throw: it prints "BAD" and returns kFailed, so the exit code alone
// tells good from bad. The signature is always read from FILE plus ".sig".
int Verify(const Args& given) {
  Args args = given;
  const std::string keyFile = TakeOption(args, "--public");
  if (keyFile.empty() || args.size() != 1) throw UsageError("verify needs FILE and --public PUBLIC");
  const std::string file = args[0];
  const bool good = lf::VerifyDetached(ReadOrThrow(file), ReadOrThrow(file + ".sig"), {ReadOrThrow(keyFile)});
  Print(file + (good ? ": signature good\n" : ": signature BAD\n"));
  return good ? kOk : kFailed;
}

}  // namespace updatectl
