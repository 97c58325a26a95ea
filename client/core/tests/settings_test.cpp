// The settings file at start and in the settings dialog.
#include <gtest/gtest.h>

#include "client/settings_file.h"
#include "common/ini.h"
#include "common/text.h"
#include "fakes.h"

namespace lf::client {
namespace {

using testing::FakeSettingsView;
using testing::World;

// kFile is the fake world's settings-file path, so each test and the code under test read and
// write the same entry of the fake file map.
constexpr const char* kFile = World::kSettingsFile;
// This is the folder the first save must create. It equals what GetConfigDir returns for the
// default fake environment in the utils tests.
constexpr const char* kDir = "C:\\Users\\t\\AppData\\Roaming\\lfeduConfig";

// ReadStartWebRoot returns the file's webroot, or the default passed in when the file is missing,
// unreadable, lacks the key or has an empty value. The lower-case section, upper-case key and
// LF-only lines in one case show that matching ignores case and that bare LF ends a line. Host,
// port and path are returned untouched.
TEST(StartWebRoot, TheFileOrDefaultWebRoot) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nothing: no file
    bool unreadable;
    std::string want;
  };
  const Case cases[] = {
      {"no file", std::nullopt, false, "www.lfedu.example"},
      {"unreadable file", "", true, "www.lfedu.example"},
      {"no key", "[SYSTEM]\r\nother=1\r\n", false, "www.lfedu.example"},
      {"empty value", "[SYSTEM]\r\nwebroot=\r\n", false, "www.lfedu.example"},
      {"host and port kept as they are", "[system]\nWEBROOT=10.0.0.5:8080\n", false, "10.0.0.5:8080"},
      {"path prefix", "[SYSTEM]\r\nwebroot=host.example/edu\r\n", false, "host.example/edu"},
  };
  for (const Case& c : cases) {
    // A fresh World per case keeps one case's file and unreadable mark from leaking into the next.
    World w;
    if (c.file) {
      w.files.files[kFile] = *c.file;
      // The unreadable mark is set only on a file that exists, so this case is a present file
      // whose reads fail.
      if (c.unreadable) w.files.unreadable.insert(kFile);
    }
    EXPECT_EQ(ReadStartWebRoot(w.files, w.env, "www.lfedu.example"), c.want) << c.what;
  }
}

// The dialog as the settings button shows it, with the user's actions in `script`.
struct DialogRun {
  World w;
  // WebRoot is set to "old.example" before the dialog runs, so a test can tell whether a save
  // changed the app's state. The script runs inside RunSettingsDialog and plays the user.
  void Open(std::function<void(SettingsDialog&, FakeSettingsView&)> script) {
    w.App().State().WebRoot = "old.example";
    w.host.settingsScript = std::move(script);
    SettingsDialog dialog(w.App());
    w.host.RunSettingsDialog(dialog);
  }
};

// Unlike the start lookup, the dialog shows an empty box when there is no file at all. It shows
// its own default only when a file exists without the key.
TEST(SettingsDialog, ShowsTheFileValueOrDialogDefaultWebRoot) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::string want;
  };
  const Case cases[] = {
      {"first run: empty box", std::nullopt, ""},
      {"file without the key", "[UI]\r\nx=1\r\n", "cloud.lfedu.example"},
      {"file with the key", "[SYSTEM]\r\nwebroot=my.example\r\n", "my.example"},
  };
  for (const Case& c : cases) {
    DialogRun run;
    if (c.file) run.w.files.files[kFile] = *c.file;
    // With a null script nothing is typed or clicked, so the test reads only what FormCreate put
    // in the box.
    run.Open(nullptr);
    EXPECT_EQ(run.w.host.lastSettings.text, c.want) << c.what;
  }
}

// The first save with no file creates exactly one folder and writes CRLF lines. It keeps the
// spaces around the typed value in both the file and the app state, and it closes the dialog.
TEST(SettingsDialog, FirstSaveCreatesTheFolderAndAnAnsiFile) {
  DialogRun run;
  run.Open([](SettingsDialog& d, FakeSettingsView& v) {
    v.text = " typed.example:81 ";  // stored exactly as typed
    d.btn_saveClick();
  });
  EXPECT_EQ(run.w.files.created, std::vector<std::string>{kDir});
  EXPECT_EQ(run.w.files.files[kFile], "[SYSTEM]\r\nwebroot= typed.example:81 \r\n");
  EXPECT_EQ(run.w.App().State().WebRoot, " typed.example:81 ");
  EXPECT_TRUE(run.w.host.lastSettings.closed);
}

TEST(SettingsDialog, SaveKeepsOtherSectionsAndTheEncoding) {
  // GBK with CRLF, as our users' files are; "张老师" in the section the client does not use.
  const std::string gbk = "[SYSTEM]\r\nwebroot=www.lfedu.example\r\n[UI]\r\nlastuser=\xD5\xC5\xC0\xCF\xCA\xA6\r\n";
  // This builds a UTF-16LE file by hand: the BOM bytes, then each code unit as its low byte
  // followed by its high byte. For example, '[' (0x005B) becomes 0x5B, 0x00.
  const std::string utf16 = std::string("\xFF\xFE", 2) + [] {
    std::string out;
    for (char16_t c : Utf8ToUtf16("[UI]\r\nname=李\r\n")) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  }();
  struct Case {
    const char* what;
    std::string before;
    std::string typed;
    TextEncoding encoding;
  };
  const Case cases[] = {
      {"GBK sample", gbk, "new.example", TextEncoding::Ansi},
      {"UTF-16 file without the section", utf16, "new.example", TextEncoding::Utf16LE},
      {"empty value", gbk, "", TextEncoding::Ansi},
  };
  // Per case, the file keeps its encoding, webroot reads back as typed, and every other key of the
  // old file reads the same. In the UTF-16 case, the SYSTEM section is absent beforehand and must
  // be added.
  for (const Case& c : cases) {
    DialogRun run;
    run.w.files.files[kFile] = c.before;
    run.Open([&](SettingsDialog& d, FakeSettingsView& v) {
      v.text = c.typed;
      d.btn_saveClick();
    });
    const IniDocument before = IniDocument::Parse(c.before);
    const IniDocument after = IniDocument::Parse(run.w.files.files[kFile]);
    EXPECT_EQ(after.Encoding(), c.encoding) << c.what;
    EXPECT_EQ(after.Read("SYSTEM", "webroot"), c.typed) << c.what;
    for (const std::string& section : before.Sections()) {
      for (const std::string& key : before.Keys(section)) {
        // webroot is the one value meant to change. EqualsNoCase also skips it when it is spelled
        // with other capitals.
        if (EqualsNoCase(key, "webroot")) continue;
        EXPECT_EQ(after.Read(section, key), before.Read(section, key)) << c.what << " " << section << "." << key;
      }
    }
    EXPECT_EQ(run.w.App().State().WebRoot, c.typed) << c.what;
  }
  // Only the value's bytes changed in the GBK file.
  DialogRun run;
  run.w.files.files[kFile] = gbk;
  run.Open([](SettingsDialog& d, FakeSettingsView& v) {
    v.text = "new.example";
    d.btn_saveClick();
  });
  EXPECT_EQ(run.w.files.files[kFile], "[SYSTEM]\r\nwebroot=new.example\r\n[UI]\r\nlastuser=\xD5\xC5\xC0\xCF\xCA\xA6\r\n");
}

// A failed write and a failed read of the existing file must both leave the file's bytes and the
// app's WebRoot as they were. The dialog stays open and exactly one error message is shown.
TEST(SettingsDialog, AFailedSaveReportsAndChangesNothing) {
  struct Case {
    const char* what;
    bool unreadable;
  };
  // In the unreadable case writes would succeed. The expectation that the bytes are unchanged
  // means the save must not write at all when it cannot read the old content.
  for (const Case& c : {Case{"file cannot be written", false}, Case{"existing file cannot be read", true}}) {
    DialogRun run;
    run.w.files.files[kFile] = "[SYSTEM]\r\nwebroot=a.example\r\n[UI]\r\nx=1\r\n";
    if (c.unreadable) {
      run.w.files.unreadable.insert(kFile);
    } else {
      run.w.files.failWrites = true;
    }
    run.Open([](SettingsDialog& d, FakeSettingsView& v) {
      v.text = "b.example";
      d.btn_saveClick();
    });
    EXPECT_EQ(run.w.files.files[kFile], "[SYSTEM]\r\nwebroot=a.example\r\n[UI]\r\nx=1\r\n") << c.what;
    EXPECT_EQ(run.w.App().State().WebRoot, "old.example") << c.what;
    EXPECT_FALSE(run.w.host.lastSettings.closed) << c.what;
    ASSERT_EQ(run.w.host.messages.size(), 1u) << c.what;
    EXPECT_EQ(run.w.host.messages[0].icon, MessageIcon::Error);
  }
}

// Text typed before Cancel is discarded: the file map stays empty, no folder or file is created,
// and the state keeps its old value.
TEST(SettingsDialog, CancelWritesNothing) {
  DialogRun run;
  run.Open([](SettingsDialog& d, FakeSettingsView& v) {
    v.text = "b.example";
    d.btn_cancelClick();
  });
  EXPECT_TRUE(run.w.files.files.empty());
  EXPECT_EQ(run.w.App().State().WebRoot, "old.example");
  EXPECT_TRUE(run.w.host.lastSettings.closed);
}

}  // namespace
}  // namespace lf::client
