// Windows behaviour the programs rely on, checked where they run (wine64 in the tests).
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "common/win32.h"

namespace {

// Smoke tests that check, on the Windows they run on, the registry, named-mutex, code-page and
// text-conversion behaviour the programs rely on. The mutex test starts a helper program from the
// test executable's folder and coordinates with it through two named events. ProgramDir keeps the
// trailing backslash, so "C:\t\x.exe" gives "C:\t\"; with no backslash, npos + 1 wraps to 0 and
// the result is empty.
std::wstring ProgramDir() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

TEST(Win32Smoke, RegistryStringAndDwordRoundTrip) {
  const std::wstring sub = L"SOFTWARE\\lfedu-tests\\smoke";
  lf::win::RegKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.put(), nullptr),
            ERROR_SUCCESS);
  const std::wstring text = lf::Widen("课程：数学 第一课");
  // The byte count includes the terminating null: 9 characters give (9 + 1) * 2 = 20 bytes.
  ASSERT_EQ(RegSetValueExW(key.get(), L"msgbody", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const DWORD number = 11001;
  ASSERT_EQ(RegSetValueExW(key.get(), L"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);

  wchar_t buf[256];
  // The registry takes and returns sizes in bytes, not characters.
  DWORD size = sizeof buf;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExW(key.get(), L"msgbody", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(lf::Narrow(buf), "课程：数学 第一课");
  DWORD read = 0;
  size = sizeof read;
  ASSERT_EQ(RegQueryValueExW(key.get(), L"n", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(read, number);
  // The test's handle is closed before the tree is deleted; the parent key goes too, so no test
  // key is left behind.
  key.Reset();
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\lfedu-tests"), ERROR_SUCCESS);
}

// A second process holds a named mutex; creating it here must report that it exists,
// which is how a program refuses a second running copy.
TEST(Win32Smoke, NamedMutexHeldByAnotherProcessAlreadyExists) {
  // The process id keeps the names of concurrent test runs from clashing.
  const std::wstring name = L"LFeduSmokeMutex-" + std::to_wstring(GetCurrentProcessId());
  lf::win::UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str()));
  lf::win::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, (name + L"-release").c_str()));
  ASSERT_TRUE(ready && release);

  // The path is quoted so a folder with spaces still parses as one program name; the helper
  // receives only the mutex name.
  std::wstring cmd = L"\"" + ProgramDir() + L"mutex_holder.exe\" " + name;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command-line buffer, so it gets a mutable one.
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  lf::win::UniqueHandle process(pi.hProcess);
  lf::win::UniqueHandle thread(pi.hThread);
  // Waiting for the helper's ready signal ensures it already holds the mutex before this process
  // creates it.
  ASSERT_EQ(WaitForSingleObject(ready.get(), 30000), WAIT_OBJECT_0);

  // Clearing the error first stops an earlier ERROR_ALREADY_EXISTS from passing the check.
  SetLastError(0);
  lf::win::UniqueHandle mine(CreateMutexW(nullptr, FALSE, name.c_str()));
  EXPECT_TRUE(mine);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  SetEvent(release.get());
  ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
  // Starting at 1 makes a failed GetExitCodeProcess count as failure, not as exit code 0.
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);
  EXPECT_EQ(code, 0u);
}

TEST(Win32Smoke, AnsiCodePageIsChinese) {
  // The test run sets a Chinese locale, as our users' Windows has.
  EXPECT_EQ(GetACP(), 936u);
  EXPECT_EQ(lf::AnsiToUtf8("\xD6\xD0\xCE\xC4"), "中文");
}

}  // namespace
