// LFeduApp.exe itself under Wine, driven from outside the way a person or a page would:
// one copy per session, the settings dialog from the login window, the page bridge over
// COM from JScript with the hand-off to a stand-in whiteboard program, and the update
// check at login against the local update server. Every window is photographed.
#ifdef _WIN32

#include <windows.h>
#include <activscp.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../tests/wine/screenshot.h"
#include "client/texts.h"
#include "client_windows.h"
#include "common/text.h"
#include "common/win32.h"
#include "gui_driver.h"
#include "programs.h"
#include "signed_release.h"

namespace lf::client::win32 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace gui = test::gui;

std::string ReadText(const fs::path& file) {
  // A missing file gives empty text, which the waits below treat as "not yet written".
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The texts of a window's children, joined by new lines (a message box's text).
std::string ChildTexts(HWND window) {
  std::string all;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        *reinterpret_cast<std::string*>(param) += gui::Text(child) + "\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

// Matches only windows owned by the given process, so another copy's window of the same class is
// passed over. found stays null if the wait ends without a match.
HWND FindOwnWindow(DWORD pid, const wchar_t* cls) {
  HWND found = nullptr;
  gui::WaitUntil([&] {
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid) {
        found = w;
        return true;
      }
    }
    return false;
  });
  return found;
}

// A folder of its own per test: LFeduApp.exe, its site file and a settings folder.
class ClientProgram : public ::testing::Test {
 protected:
  // Each test gets a fresh folder named after it, with the update check off and APPDATA pointing
  // into that folder.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("lfclient-") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "appdata");
    fs::copy_file(test::ProgramFile("LFeduApp"), Exe());
    WriteSite("[Client]\r\nUpdateCheck=0\r\n");
    // The variable is set on this process, so every program started afterwards inherits it.
    SetEnvironmentVariableW(L"APPDATA", (dir_ / "appdata").c_str());
  }
  void TearDown() override {
    // Kills anything a failed assertion left running, so the next run can remove the folder.
    for (auto& p : started_)
      if (!p->Wait(0ms)) p->Kill();
  }

  fs::path Exe() const { return dir_ / "LFeduApp.exe"; }
  void WriteSite(const std::string& text) { std::ofstream(dir_ / "lfedu-site.ini", std::ios::binary) << text; }

  test::Process& Start(const std::vector<std::string>& args = {}) {
    started_.push_back(std::make_unique<test::Process>(Exe(), args, dir_));
    return *started_.back();
  }
  // The login window, shown.
  static HWND Login(test::Process& p) {
    return gui::WaitForWindow(p.Id(), std::string(texts::kLoginCaption), 60s);
  }
  // Closing the login window without signing in ends the program.
  static void CloseAndWait(test::Process& p, HWND login) {
    gui::Close(login);
    // An ASSERT inside a helper returns only from the helper; the test goes on after it.
    ASSERT_TRUE(p.Wait(30s).has_value());
  }

  fs::path dir_;
  std::vector<std::unique_ptr<test::Process>> started_;
};

TEST_F(ClientProgram, SecondCopyShowsTheMessageAndEndsLeavingTheFirstRunning) {
  auto& first = Start();
  const HWND login = Login(first);
  ASSERT_NE(login, nullptr);
  test::TakeScreenshot("client_login_window");

  auto& second = Start();
  // The second copy finds the first one running and shows a message box instead of a login window.
  const HWND box = gui::WaitForMessageBox(second.Id());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(gui::Text(box), std::string(texts::kAppTitle));
  EXPECT_NE(ChildTexts(box).find(std::string(texts::kAlreadyRunning)), std::string::npos) << ChildTexts(box);
  test::TakeScreenshot("client_already_running");
  // Posting IDOK dismisses the box as a click would; the second copy must then exit with code 0.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(second.Wait(30s), 0);
  // No exit code after a zero wait means the first copy is still running.
  EXPECT_FALSE(first.Wait(0ms).has_value());
  // The first copy still shows the same login window, not a new one.
  EXPECT_EQ(FindOwnWindow(first.Id(), L"TFrmLogin"), login);

  CloseAndWait(first, login);
  auto& again = Start();  // the mutex went with the first copy
  const HWND secondLogin = Login(again);
  ASSERT_NE(secondLogin, nullptr);
  CloseAndWait(again, secondLogin);
}

TEST_F(ClientProgram, SettingsDialogFromTheLoginWindowSavesWhatWasTypedKeepingOtherSections) {
  fs::create_directories(dir_ / "appdata" / "lfeduConfig");
  const fs::path file = dir_ / "appdata" / "lfeduConfig" / "sysparams.ini";
  std::ofstream(file, std::ios::binary) << "[Other]\r\nkeep=1\r\n";
  auto& client = Start();
  const HWND login = Login(client);
  ASSERT_NE(login, nullptr);

  // The settings button: a click on the title bar's right toolbar.
  HWND toolbar = nullptr;
  EnumChildWindows(
      login,
      [](HWND child, LPARAM param) -> BOOL {
        // TB_COMMANDTOINDEX returns -1 for any toolbar that lacks the settings command.
        if (gui::ClassName(child) == "ToolbarWindow32" &&
            SendMessageW(child, TB_COMMANDTOINDEX, ids::kLoginSettings, 0) >= 0) {
          *reinterpret_cast<HWND*>(param) = child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&toolbar));
  ASSERT_NE(toolbar, nullptr);
  // The click is posted as the notification a toolbar sends its parent.
  PostMessageW(GetParent(toolbar), WM_COMMAND, MAKEWPARAM(ids::kLoginSettings, BN_CLICKED),
               reinterpret_cast<LPARAM>(toolbar));

  const HWND dialog = gui::WaitForWindow(client.Id(), std::string(texts::kSettingsCaption));
  ASSERT_NE(dialog, nullptr);
  RECT client_area{};
  GetClientRect(dialog, &client_area);
  // The client area is checked in exact pixels.
  EXPECT_EQ(client_area.right, 464);
  EXPECT_EQ(client_area.bottom, 153);
  const HWND edit = gui::Control(dialog, ids::kSettingsEdit);
  // A file without the address shows the dialog's own default.
  EXPECT_EQ(gui::Text(edit), "cloud.lfedu.example");
  EXPECT_EQ(gui::Text(gui::Control(dialog, ids::kSettingsGroup)), std::string(texts::kSettingsGroup));
  EXPECT_EQ(gui::Text(gui::Control(dialog, ids::kSettingsLabel)), std::string(texts::kSettingsLabel));
  EXPECT_EQ(gui::Text(gui::Control(dialog, ids::kSettingsSave)), std::string(texts::kSettingsSave));
  EXPECT_EQ(gui::Text(gui::Control(dialog, ids::kSettingsCancel)), std::string(texts::kSettingsCancel));
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"school.test:8080"));
  test::TakeScreenshot("client_settings_dialog");
  gui::Click(gui::Control(dialog, ids::kSettingsSave));
  // Save hides the dialog, so the file is read only after the dialog is gone.
  ASSERT_TRUE(gui::WaitUntil([&] { return !IsWindowVisible(dialog); }));

  const std::string saved = ReadText(file);
  // The section the dialog does not own must survive the write.
  EXPECT_NE(saved.find("[Other]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("keep=1"), std::string::npos) << saved;
  EXPECT_NE(saved.find("webroot=school.test:8080"), std::string::npos) << saved;
  CloseAndWait(client, login);
}

// ---- The page bridge from JScript ------------------------------------------------------

// A script host whose only named item, "external", is the given object.
class ScriptSite final : public IActiveScriptSite {
 public:
  // The reference counts are fixed because the site lives on EvalWithExternal's stack, and the
  // engine is closed before that function returns.
  explicit ScriptSite(IDispatch* external) : external_(external) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IActiveScriptSite) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetLCID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** unknown, ITypeInfo** info) override {
    if (info) *info = nullptr;
    // Only "external" requested as an IUnknown is served, and each call adds a reference for the
    // engine.
    if (std::wstring_view(name) != L"external" || !(mask & SCRIPTINFO_IUNKNOWN)) return TYPE_E_ELEMENTNOTFOUND;
    external_->AddRef();
    *unknown = external_;
    return S_OK;
  }
  STDMETHODIMP GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
  STDMETHODIMP OnStateChange(SCRIPTSTATE) override { return S_OK; }
  STDMETHODIMP OnScriptError(IActiveScriptError*) override { return S_OK; }
  STDMETHODIMP OnEnterScript() override { return S_OK; }
  STDMETHODIMP OnLeaveScript() override { return S_OK; }

 private:
  IDispatch* external_;
};

// The value of a JScript expression with window.external's object as "external".
std::string EvalWithExternal(IDispatch* external, const std::wstring& expression) {
  CLSID jscript{};
  if (FAILED(CLSIDFromProgID(L"JScript", &jscript))) return "no JScript";
  win::ComPtr<IActiveScript> script;
  if (FAILED(CoCreateInstance(jscript, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                              reinterpret_cast<void**>(script.put()))))
    return "no engine";
  ScriptSite site(external);
  const auto parse = script.As<IActiveScriptParse>();
  if (!parse || FAILED(parse->InitNew()) || FAILED(script->SetScriptSite(&site)) ||
      FAILED(script->AddNamedItem(L"external", SCRIPTITEM_ISVISIBLE)) ||
      FAILED(script->SetScriptState(SCRIPTSTATE_STARTED)))
    return "engine did not start";
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO error{};
  // The text is parsed as an expression so its value comes back in result. A failing script gives
  // the text "script failed".
  const HRESULT hr = parse->ParseScriptText(expression.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                            SCRIPTTEXT_ISEXPRESSION, &result, &error);
  std::string out = FAILED(hr) ? "script failed" : "";
  // Converting in place makes numbers, undefined and strings all comparable as text.
  if (SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&result, &result, 0, VT_BSTR)))
    out = Narrow(std::wstring_view(V_BSTR(&result), SysStringLen(V_BSTR(&result))));
  VariantClear(&result);
  script->Close();
  return out;
}

// Each call in its own try: what it returned, or the error's text.
std::wstring Calls(const std::vector<std::wstring>& calls) {
  // Builds one expression that returns the results joined by "|". An error becomes "error", its
  // number in unsigned hex and its description; for example, E_FAIL gives "error 80004005 "
  // followed by its text.
  std::wstring js = L"(function(){var r=[];";
  for (const auto& call : calls)
    js += L"try{r.push(String(" + call + L"));}catch(e){r.push('error '+(e.number>>>0).toString(16)+' '+e.description);}";
  return js + L"return r.join('|');})()";
}

TEST_F(ClientProgram, BridgeOverComFromJScriptAndTheHandOffToTheWhiteboard) {
  // A whiteboard program installed where the client looks for it.
  const fs::path install = dir_ / "board";
  fs::create_directories(install);
  fs::copy_file(test::ProgramFile("fake_whiteboard"), install / "VelaBoardPro.exe");
  {
    win::RegKey key;
    // The 32-bit view, because that is where the client reads the install path.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Korvane\\VelaBoardPro", 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_32KEY, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    const std::wstring path = install.wstring();
    RegSetValueExW(key.get(), L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * 2));
  }
  // Machine-wide: Wine's class lookup does not read the per-user classes.
  ASSERT_EQ(test::RunProgram(Exe(), {"/REGSERVER"}, dir_), 0);

  ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  {
    CLSID clsid{};
    ASSERT_HRESULT_SUCCEEDED(CLSIDFromProgID(L"LFeduApp.TLFAppToIe", &clsid));
    win::ComPtr<IDispatch> bridge;
    // Creating the object through COM starts the client as its local server.
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(bridge.put())));
    // COM started the client, which shows its login window as ever.
    DWORD pid = 0;
    HWND login = nullptr;
    ASSERT_TRUE(gui::WaitUntil([&] {
      // The window is found by class only, since COM started this copy and the test does not know
      // its process id until it reads it from the window.
      login = FindWindowW(L"TFrmLogin", nullptr);
      return login != nullptr;
    }));
    GetWindowThreadProcessId(login, &pid);

    const std::string answers = EvalWithExternal(
        bridge.get(), Calls({L"external.GetLFApp", L"external.getlfapp", L"external.ShowHint('t', 'c')",
                             L"external.CreateLFT('1','2','3','4','5')", L"external.CreateLFT(7,'2','3','4','5','6')"}));
    // GetLFApp answers under both spellings, and ShowHint returns nothing. Five arguments for six
    // parameters are rejected by the type information before CreateLFT runs. A number as the first
    // course argument fails with E_FAIL and the client's text.
    const std::string expected = "lfeduapp|lfeduapp|undefined|error 8002000e |error 80004005 " +
                                 std::string(texts::kBridgeNotText);
    EXPECT_EQ(answers, expected);

    // A running whiteboard: the value is written, then the message arrives.
    const fs::path record = dir_ / "record.txt";
    test::Process board(test::ProgramFile("fake_whiteboard"), {"--window", record.string()});
    // Waits until the whiteboard program has written "ready" to its record.
    ASSERT_TRUE(gui::WaitUntil([&] { return ReadText(record).find("ready") != std::string::npos; }));
    {
      win::RegKey msg;
      RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\lfmsg", 0, nullptr, 0, KEY_WRITE, nullptr, msg.put(), nullptr);
      // An old value is written first, so the record must show the new text. Its 12 bytes are five
      // characters plus the terminator.
      RegSetValueExW(msg.get(), L"msgbody", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"stale"), 12);
    }
    EXPECT_EQ(EvalWithExternal(bridge.get(), Calls({L"external.CreateLFT('A','B','C','D','E','F')"})), "undefined");
    // Each argument is followed by "&&". The running program receives the message, and nothing new
    // is started.
    EXPECT_EQ(ReadText(record), "ready\nmsg:\"A&&B&&C&&D&&E&&F&&\"\n");
    EXPECT_FALSE(fs::exists(install / "started.txt"));
    // Closing the whiteboard window by its class makes the next call find no window.
    PostMessageW(FindWindowW(L"LFTMainFrame", nullptr), WM_CLOSE, 0, 0);
    ASSERT_TRUE(board.Wait(30s).has_value());

    // No whiteboard window: the program starts with the course text as one argument,
    // quotes and backslashes included.
    EXPECT_EQ(EvalWithExternal(bridge.get(), Calls({L"external.CreateLFT('7','语文 \"一\"','C:\\\\d\\\\','D','E','F')"})),
              "undefined");
    // Waiting for "arg:" avoids reading the record before the started program has finished writing
    // it.
    ASSERT_TRUE(gui::WaitUntil([&] { return ReadText(install / "started.txt").find("arg:") != std::string::npos; }));
    // One argument holds the whole joined text, with the doubled JScript backslashes arriving
    // single and the quotes kept.
    EXPECT_EQ(ReadText(install / "started.txt"), "count:1\narg:7&&语文 \"一\"&&C:\\d\\&&D&&E&&F&&\n");

    // The bridge reference is dropped and the login window closed, then the client's end is
    // awaited through its process id.
    bridge = nullptr;
    gui::Close(login);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    CloseHandle(process);
  }
  CoUninitialize();
  // Removes the machine-wide registration made at the start of the test.
  EXPECT_EQ(test::RunProgram(Exe(), {"/UNREGSERVER"}, dir_), 0);
}

TEST_F(ClientProgram, UpdateCheckAtLoginOffersTheUpdateAndYesStartsTheUpdaterAndEnds) {
  test::LocalServer server(test::ServerKind::Http);
  const fs::path inf = server.RootDir() / "update.inf";
  // The update file names a newer version and is signed with the test key; the site file turns the
  // check on and points it at the local server.
  std::ofstream(inf, std::ios::binary) << "[update]\r\nnewversion=9.0.0.0\r\nlocalversion={APP}\\LFeduApp.exe\r\n";
  test::SignWithTestKey(inf);
  WriteSite("[Client]\r\nUpdateCheck=1\r\n[Update]\r\nURL=" + server.Url("/update.inf") + "\r\n");
  // The program copied as updater.exe writes started.txt in the client's folder when it runs.
  fs::copy_file(test::ProgramFile("fake_whiteboard"), dir_ / "updater.exe");

  auto& client = Start();
  ASSERT_NE(Login(client), nullptr);
  const HWND box = gui::WaitForMessageBox(client.Id());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(gui::Text(box), std::string(texts::kUpdateQuestionCaption));
  EXPECT_NE(ChildTexts(box).find(std::string(texts::kUpdateQuestion)), std::string::npos) << ChildTexts(box);
  test::TakeScreenshot("client_update_question");
  // Yes must end the client with code 0 and start the updater.
  PostMessageW(box, WM_COMMAND, IDYES, 0);
  EXPECT_EQ(client.Wait(30s), 0);
  ASSERT_TRUE(gui::WaitUntil([&] { return fs::exists(dir_ / "started.txt"); }));
  // The updater was started with no arguments.
  EXPECT_EQ(ReadText(dir_ / "started.txt"), "count:0\n");
}

}  // namespace
}  // namespace lf::client::win32

#endif
