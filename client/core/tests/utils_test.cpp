/*
 * Table-driven tests of the client's helper functions, run against the fakes from fakes.h in place
 * of the registry, file system, environment and browser, so each case sets up only the state it
 * needs. They fix how query-style text and link attributes are parsed into popup sizes, how the
 * whiteboard program is found through registry keys and PATH entries, how config paths are built
 * per platform, and how an override INI file layers over the built-in build settings.
 */
#include "client/utils.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace lf::client {
namespace {

using testing::FakeBrowser;
using testing::FakeEnvironment;
using testing::FakeFiles;
using testing::FakeRegistry;
using testing::Log;

// GetQueryValue finds the first case-sensitive occurrence of the key and returns the text after it
// up to the next '&' or the end. An absent key or an empty value gives "". For example, "&cwidth="
// in "X&cwidth=800&cheight=600" yields "800", which stops at the '&' before cheight.
TEST(GetQueryValue, TakesTextAfterTheFirstKeyUpToAnAmpersand) {
  struct Case {
    const char* key;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"&cwidth=", "X&cwidth=800&cheight=600", "800"},
      {"&cheight=", "X&cwidth=800&cheight=600", "600"},
      {"&cwidth=", "X&cheight=600", ""},             // absent
      {"&cwidth=", "X&cwidth=", ""},                 // key at the very end
      {"&cwidth=", "&cwidth=1&cwidth=2", "1"},       // first occurrence only
      {"&cwidth=", "X&CWIDTH=5", ""},                // case-sensitive
      {"&cwidth=", "&cwidth=80 0x", "80 0x"},        // runs to the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetQueryValue(c.key, c.text), c.want) << c.key << " in " << c.text;
  }
}

// Only links whose href equals the target exactly, case included, count, and the last of them
// decides. If that last match lacks a height the result is empty, even after an earlier complete
// match. A later good match overrides an earlier failed one. Width and height are appended to the
// prefix as raw text.
TEST(GetPopupSize, TheLastMatchingLinkDecides) {
  Log log;
  FakeBrowser browser(log, "b");
  const std::string target = "http://www.lfedu.example/course/1";
  const std::string prefix = "http://www.lfedu.example/?dd";
  struct Case {
    const char* what;
    std::vector<DocumentLink> links;
    std::string want;
  };
  const Case cases[] = {
      {"no links", {}, ""},
      {"one match", {{target, "800", "600"}}, prefix + "&cwidth=800&cheight=600"},
      {"other links only", {{"http://other.example/", "1", "2"}}, ""},
      {"later match wins", {{target, "800", "600"}, {"x", "1", "1"}, {target, "640", "480"}},
       prefix + "&cwidth=640&cheight=480"},
      {"last match lacks fheight", {{target, "800", "600"}, {target, "640", std::nullopt}}, ""},
      {"failed match, then a good one", {{target, std::nullopt, "1"}, {target, "5", "6"}},
       prefix + "&cwidth=5&cheight=6"},
      {"href differs in case", {{"http://www.lfedu.example/Course/1", "800", "600"}}, ""},
      {"values taken as text", {{target, "80.5", "abc"}}, prefix + "&cwidth=80.5&cheight=abc"},
  };
  for (const Case& c : cases) {
    // One FakeBrowser is reused across cases, and each case replaces its whole link list.
    browser.links = c.links;
    EXPECT_EQ(GetPopupSize(browser, target, prefix), c.want) << c.what;
  }
}

// The size parses only when both values are positive whole decimal numbers that fit an int, with
// surrounding spaces allowed. A fraction, letters, an empty value, zero, a minus sign, an
// overflowing number or hex each give nullopt.
TEST(DeclaredPopupSize, OnlyWholeNumbersResize) {
  struct Case {
    const char* size;
    std::optional<std::pair<int, int>> want;
  };
  const Case cases[] = {
      {"P&cwidth=800&cheight=600", std::pair{800, 600}},
      {"P&cwidth= 800 &cheight=600", std::pair{800, 600}},
      {"", std::nullopt},
      {"P&cheight=600", std::nullopt},  // no "cwidth"
      {"P&cwidth=80.5&cheight=600", std::nullopt},
      {"P&cwidth=800&cheight=abc", std::nullopt},
      {"P&cwidth=&cheight=600", std::nullopt},
      {"P&cwidth=0&cheight=600", std::nullopt},
      {"P&cwidth=-800&cheight=600", std::nullopt},
      {"P&cwidth=99999999999&cheight=600", std::nullopt},
      {"P&cwidth=0x10&cheight=600", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = DeclaredPopupSize(c.size, 0, 0);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.size;
    if (got) {
      EXPECT_EQ(got->width, c.want->first) << c.size;
      EXPECT_EQ(got->height, c.want->second) << c.size;
    }
  }
  // The two extra arguments are added to the parsed size: 800 + 10 = 810 and 600 + 30 = 630.
  auto inPopup = DeclaredPopupSize("P&cwidth=800&cheight=600", 10, 30);
  ASSERT_TRUE(inPopup);
  EXPECT_EQ(inPopup->width, 810);
  EXPECT_EQ(inPopup->height, 630);
}

// The keys are tried in order k1 to k4, and the first key that opens settles the result. If its
// InstallPath is missing, or its folder or program is absent, the result is "" and later keys are
// not tried. Keys 1 and 2 name the board program, 3 and 4 the panel program.
TEST(FindWhiteboardExe, TheFirstKeyThatOpensSettlesTheLookup) {
  const std::string k1 = "SOFTWARE\\Wow6432Node\\Korvane\\VelaBoardPro";
  const std::string k2 = "SOFTWARE\\Korvane\\VelaBoardPro";
  const std::string k3 = "SOFTWARE\\Wow6432Node\\Korvane\\VelaPanelPro";
  const std::string k4 = "SOFTWARE\\Korvane\\VelaPanelPro";
  struct Case {
    const char* what;
    std::map<std::string, std::optional<std::string>> keys;
    std::string want;
  };
  const Case cases[] = {
      {"no key", {}, ""},
      {"key 1", {{k1, "C:\\VB"}, {k3, "C:\\VP"}}, "C:\\VB\\VelaBoardPro.exe"},
      {"key 2", {{k2, "C:\\VB"}}, "C:\\VB\\VelaBoardPro.exe"},
      {"key 4", {{k4, "C:\\VP"}}, "C:\\VP\\VelaPanelPro.exe"},
      {"key 1 folder missing, key 3 installed", {{k1, "C:\\Gone"}, {k3, "C:\\VP"}}, ""},
      {"key 1 without InstallPath", {{k1, std::nullopt}, {k2, "C:\\VB"}}, ""},
      {"folder without the program", {{k3, "C:\\Empty"}}, ""},
  };
  for (const Case& c : cases) {
    Log log;
    FakeRegistry registry(log);
    registry.machine = c.keys;
    FakeFiles files;
    // Every case gets the same folders and programs, so only the registry contents differ between
    // cases.
    files.dirs = {"C:\\VB", "C:\\VP", "C:\\Empty"};
    files.files = {{"C:\\VB\\VelaBoardPro.exe", ""}, {"C:\\VP\\VelaPanelPro.exe", ""}};
    EXPECT_EQ(FindWhiteboardExe(registry, files), c.want) << c.what;
  }
}

// The board program is sought through every PATH entry before the panel program, so /usr/bin's
// board wins over /opt/b's panel. The empty entry from "::" finds nothing, and an empty PATH gives
// "".
TEST(FindWhiteboardOnPath, BoardBeforePanelInPathOrder) {
  FakeFiles files;
  files.files = {{"/opt/b/VelaPanelPro", ""}, {"/usr/bin/VelaBoardPro", ""}};
  EXPECT_EQ(FindWhiteboardOnPath("/opt/b::/usr/bin", files), "/usr/bin/VelaBoardPro");
  EXPECT_EQ(FindWhiteboardOnPath("/opt/b", files), "/opt/b/VelaPanelPro");
  EXPECT_EQ(FindWhiteboardOnPath("", files), "");
}

// Windows style builds the path from an environment variable, so clearing all variables leaves
// just "\lfeduConfig". POSIX style uses HOME/.config unless XDG_CONFIG_HOME is set, and a trailing
// slash on that variable is not doubled.
TEST(GetConfigDir, PerPlatform) {
  FakeEnvironment env;
  EXPECT_EQ(GetConfigDir(env), "C:\\Users\\t\\AppData\\Roaming\\lfeduConfig");
  EXPECT_EQ(SettingsFilePath(env), "C:\\Users\\t\\AppData\\Roaming\\lfeduConfig\\sysparams.ini");
  env.vars.clear();
  EXPECT_EQ(GetConfigDir(env), "\\lfeduConfig");

  env.style = PathStyle::Posix;
  env.vars = {{"HOME", "/home/t"}};
  EXPECT_EQ(SettingsFilePath(env), "/home/t/.config/lfeduConfig/sysparams.ini");
  env.vars["XDG_CONFIG_HOME"] = "/cfg/";
  EXPECT_EQ(GetConfigDir(env), "/cfg/lfeduConfig");
}

// The value name is the running program's file name without its folder, stored as "8000" in the
// user hive. The fake registry's map keys join key and value name with '|'.
TEST(SetBrowserEmulation, NamedAfterTheRunningProgram) {
  Log log;
  FakeRegistry registry(log);
  FakeEnvironment env;
  env.program = "D:\\Apps\\LF\\LFeduApp.exe";
  EXPECT_TRUE(SetBrowserEmulation(registry, env));
  EXPECT_EQ(registry.user[std::string(kBrowserEmulationKey) + "|LFeduApp.exe"], "8000");
}

// WithOverrides matches section and key names ignoring case and trims spaces around '='. An empty
// value and an absent key both keep the built-in value, and UpdateCheck=0 turns the check off.
TEST(BuildSettings, OverrideFileReplacesOnlyTheValuesItGives) {
  BuildSettings built = BuildSettings::BuiltIn();
  EXPECT_NE(built.DefaultWebRoot, built.DialogDefaultWebRoot);
  for (const std::string& address : {built.DefaultWebRoot, built.DialogDefaultWebRoot}) {
    EXPECT_TRUE(address.ends_with(".example")) << address;
  }
  EXPECT_TRUE(built.UpdateURL.ends_with("/lfeduclient/update.inf"));

  const BuildSettings s = built.WithOverrides(
      "[client]\r\ndefaultwebroot = school.example:8080\r\nDialogDefaultWebRoot=\r\nUpdateCheck=0\r\n"
      "[Update]\r\nURL=http://127.0.0.1:9/u.inf\r\n");
  EXPECT_EQ(s.DefaultWebRoot, "school.example:8080");
  EXPECT_EQ(s.DialogDefaultWebRoot, built.DialogDefaultWebRoot);  // empty keeps the built-in value
  EXPECT_EQ(s.PopupSizePrefix, built.PopupSizePrefix);
  EXPECT_EQ(s.UpdateURL, "http://127.0.0.1:9/u.inf");
  EXPECT_FALSE(s.UpdateCheck);

  FakeFiles files;
  FakeEnvironment env;
  // LoadBuildSettings reads lfedu-site.ini from the path the fake environment leads to. When that
  // file is absent, the built-in settings come back unchanged.
  files.files["C:\\Program Files\\LFedu\\lfedu-site.ini"] = "[Client]\nDefaultWebRoot=beside.example\n";
  EXPECT_EQ(LoadBuildSettings(built, files, env).DefaultWebRoot, "beside.example");
  files.files.clear();
  EXPECT_EQ(LoadBuildSettings(built, files, env).DefaultWebRoot, built.DefaultWebRoot);
}

}  // namespace
}  // namespace lf::client
