// Signed updates: signatures made on one side verify on the other, and an engine with
// keys takes an update only when the control file is signed by one of them and every
// fetched text and file has the digest the control file gives — against the local
// update server, also through an intercepting proxy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../tests/support/local_servers.h"
#include "../../tests/support/signed_release.h"
#include "engine/base64.h"
#include "engine/paths.h"
#include "engine/signature.h"
#include "engine/status.h"
#include "engine/update_engine.h"
#include "engine_test_support.h"
#include "scripted_ui.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

std::string U8(const fs::path& p) { return reinterpret_cast<const char*>(p.u8string().c_str()); }
std::string Fixture(const std::string& name) { return test::ReadFile(U8(test::TestKeyFile("x", false).parent_path() / name)); }

TEST(Signatures, WhatOneSideSignsTheOtherVerifies) {
  const std::vector<std::string> demo{test::TestPublicKey()};
  // Made by OpenSSL (natively) and by the system's CNG (under Windows), both with the demo key.
  for (const char* file : {"signed-by-openssl.txt", "signed-by-cng.txt"}) {
    SCOPED_TRACE(file);
    const std::string data = Fixture(file);
    const std::string sig = Fixture(std::string(file) + ".sig");
    EXPECT_TRUE(VerifyDetached(data, sig, demo));
    std::string changed = data;
    changed[3] ^= 1;
    EXPECT_FALSE(VerifyDetached(changed, sig, demo));
    EXPECT_FALSE(VerifyDetached(data, sig, {test::TestPublicKey("stranger-key")}));
    EXPECT_TRUE(VerifyDetached(data, sig, {test::TestPublicKey("stranger-key"), demo[0]}));
    EXPECT_FALSE(VerifyDetached(data, "", demo));
    EXPECT_FALSE(VerifyDetached(data, sig.substr(0, 40), demo));
  }
  // A key made here signs, and only its own public half verifies.
  const auto pair = platform::GenerateP256KeyPair();
  ASSERT_TRUE(pair);
  const auto parsed = ParsePrivateKey(FormatPrivateKey(*pair));
  ASSERT_TRUE(parsed);
  const auto sig = SignDetached(*parsed, "release 1.1");
  ASSERT_TRUE(sig);
  EXPECT_TRUE(VerifyDetached("release 1.1", *sig, {FormatPublicKey(*pair)}));
  EXPECT_FALSE(VerifyDetached("release 1.1", *sig, {test::TestPublicKey()}));
}

TEST(Signatures, KeyAndBase64TextsRefuseWhatIsNotThem) {
  EXPECT_EQ(Base64DecodeBytes("QUJD\r\nRA=="), "ABCD");
  EXPECT_EQ(Base64EncodeBytes(std::string("\x00\xff\x10", 3)), "AP8Q");
  for (const char* bad : {"QQ=", "Q===", "QUJ*", "QU=J", "Q"}) EXPECT_FALSE(Base64DecodeBytes(bad)) << bad;
  EXPECT_FALSE(ParsePublicKey("AP8Q"));
  EXPECT_FALSE(ParsePrivateKey(test::TestPublicKey()));
  EXPECT_TRUE(ParsePublicKey(test::TestPublicKey("rotated-update-key")));
}

// An engine whose {APP} is the test's application folder.
class Updater : public TUpdateEngine {
 public:
  std::string app;
  void ConvertPrefix(const std::string& prefix, std::string& s) override {
    if (prefix == "APP") {
      s = NormalisePrefixValue(app);
    } else {
      TUpdateEngine::ConvertPrefix(prefix, s);
    }
  }
};

// One release: data.txt and a what's-new text, the control file signed by `key`.
struct Release {
  std::string data = "data 2";
  std::string whatsNew = "what is new in 2";
  bool dataDigest = true;
  std::string key = "demo-update-key";
  bool signature = true;
  // After signing: what a man in the middle changes.
  std::string changeControl;  // appended to the control file
  std::string changeData;     // replaces data.txt as served
  std::string changeWhatsNew;
};

class SignedUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "app");
    test::WriteFile(U8(dir.path() / "app" / "data.txt"), "data 1");
    saved_ = fs::current_path();
    fs::current_path(dir.path() / "app");
    savedLog_ = ProcessLogFileName();
  }
  void TearDown() override {
    fs::current_path(saved_);
    SetProcessLogFileName(savedLog_);
  }

  void Publish(test::LocalServer& on, const Release& r) {
    const fs::path root = on.RootDir();
    test::WriteFile(U8(root / "data.txt"), r.data);
    test::WriteFile(U8(root / "whatsnew.txt"), r.whatsNew);
    const std::string inf = U8(root / "update.inf");
    test::WriteFile(inf, "[update]\r\nunconditional=1\r\n[whatsnew]\r\nfile=" + server.Url("/whatsnew.txt") + "\r\n" +
                             test::Sha256Line(r.whatsNew) + "[files]\r\ncount=1\r\n[file1]\r\nurl=" +
                             server.Url("/data.txt") + "\r\ntargetdir={APP}\r\n" +
                             (r.dataDigest ? test::Sha256Line(r.data) : std::string()));
    fs::remove(root / "update.inf.sig");
    if (r.signature) test::SignWithTestKey(root / "update.inf", r.key);
    if (!r.changeControl.empty()) test::WriteFile(inf, test::ReadFile(inf) + r.changeControl);
    if (!r.changeData.empty()) test::WriteFile(U8(root / "data.txt"), r.changeData);
    if (!r.changeWhatsNew.empty()) test::WriteFile(U8(root / "whatsnew.txt"), r.changeWhatsNew);
  }

  // A whole update with these keys; the reports' numbers.
  std::vector<int> Update(const std::vector<std::string>& keys, const std::string& proxy = {}) {
    Updater e;
    e.app = U8(dir.path() / "app");
    e.URL = server.Url("/update.inf");
    e.UpdateKeys = keys;
    e.Proxy = proxy;
    e.UseWinTempDir = false;
    e.TempDirectory = U8(dir.path() / "app");
    e.SetUserInterface(&ui);
    std::vector<int> numbers;
    e.OnStatus = [&](TUpdateEngine&, const std::string&, int, int) {};
    e.Logging = true;
    e.SetLogFileName(U8(dir.path() / "update.log"));
    e.DoUpdate(false);
    const std::string log = test::ReadFile(U8(dir.path() / "update.log"));
    for (std::size_t at = log.find(" : ["); at != std::string::npos; at = log.find(" : [", at + 1))
      numbers.push_back(std::stoi(log.substr(at + 4)));
    if (std::getenv("LF_SHOW_LOG")) std::fprintf(stderr, "%s\n", log.c_str());
    fs::remove(dir.path() / "update.log");
    return numbers;
  }
  std::string Installed() { return test::ReadFile(U8(dir.path() / "app" / "data.txt")); }
  static bool Has(const std::vector<int>& numbers, int n) {
    return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
  }

  test::TempDir dir;
  test::LocalServer server{test::ServerKind::Http};
  test::ScriptedUi ui;
  fs::path saved_;
  std::string savedLog_;
};

TEST_F(SignedUpdate, ASignedUpdateInstallsAndATamperedOneInstallsNothing) {
  const std::vector<std::string> demo{test::TestPublicKey()};
  struct Case {
    const char* name;
    std::function<void(Release&)> change;
    std::vector<std::string> keys;
    bool installs;
    int report;  // the report that tells why
  };
  const std::vector<Case> cases = {
      {"signed", [](Release&) {}, demo, true, 978},
      {"control file changed", [](Release& r) { r.changeControl = "[file2]\r\n"; }, demo, false, 927},
      {"listed file changed", [](Release& r) { r.changeData = "data 2 with a virus"; }, demo, false, 946},
      {"what's new changed", [](Release& r) { r.changeWhatsNew = "run evil.exe"; }, demo, false, 946},
      {"no signature", [](Release& r) { r.signature = false; }, demo, false, 927},
      {"another key", [](Release& r) { r.key = "stranger-key"; }, demo, false, 927},
      {"no digest", [](Release& r) { r.dataDigest = false; }, demo, false, 946},
      {"rotated key", [](Release& r) { r.key = "rotated-update-key"; },
       {test::TestPublicKey("rotated-update-key"), demo[0]}, true, 978},
      {"no key built in",
       [](Release& r) {
         r.signature = false;
         r.dataDigest = false;
       },
       {}, true, 977},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(U8(dir.path() / "app" / "data.txt"), "data 1");
    Release release;
    c.change(release);
    Publish(server, release);
    const std::vector<int> reports = Update(c.keys);
    EXPECT_EQ(Installed(), c.installs ? release.data : "data 1");
    EXPECT_TRUE(Has(reports, c.report)) << c.report;
    EXPECT_EQ(fs::exists(dir.path() / "app" / "update.inf.sig"), false);
  }
}

TEST_F(SignedUpdate, AnInterceptingProxyIsCaught) {
  // The real server publishes a signed release; a proxy on the way answers with the same
  // files but one of them changed.
  Publish(server, {});
  test::LocalServer proxy{test::ServerKind::Http};
  for (const char* name : {"update.inf", "update.inf.sig", "whatsnew.txt"})
    fs::copy_file(server.RootDir() / name, proxy.RootDir() / name);
  test::WriteFile(U8(proxy.RootDir() / "data.txt"), "data from the proxy");

  const std::vector<int> reports = Update({test::TestPublicKey()}, "127.0.0.1:" + std::to_string(proxy.Port()));
  EXPECT_EQ(Installed(), "data 1");
  EXPECT_TRUE(Has(reports, 946));
  // The requests did go through the proxy.
  EXPECT_FALSE(proxy.Requests().empty());
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace lf
