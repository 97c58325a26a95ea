// The Windows backend's files, registry values, processes, resources and dial-up probes.
#ifdef _WIN32

#include "../platform/win32/windows_headers.h"  // first: keeps the seam's names

#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/text.h"
#include "engine/platform.h"

namespace lf::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the temp directory, named by process id and test name, so
// parallel runs and reruns of different tests never share files.
class Win32Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lf-files-" + std::to_string(::GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that stopped before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // Attributes are reset to normal first so read-only files do not block removal; the error_code
    // overloads keep TearDown from throwing when the folder is already gone.
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ec))
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(dir_, ec);
  }
  // Joins the name as a wide path and narrows the result, so non-ASCII names such as the Chinese
  // ones below reach the platform calls as UTF-8.
  std::string Path(const std::string& name) const { return Narrow((dir_ / Widen(name)).wstring()); }

  fs::path dir_;
};

TEST_F(Win32Files, TempFilesAreUniqueEmptyAndNamedWithThePrefix) {
  // Two files in the same folder with the same prefix; the checks expect distinct names that start
  // with the prefix, end in .TMP in any case, and are zero bytes long.
  const auto first = CreateTempFile(Narrow(dir_.wstring()), "UPD");
  const auto second = CreateTempFile(Narrow(dir_.wstring()), "UPD");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const auto& path : {*first, *second}) {
    const std::string name = Narrow(fs::path(Widen(path)).filename().wstring());
    EXPECT_EQ(name.substr(0, 3), "UPD") << name;
    EXPECT_EQ(AsciiUpper(name.substr(name.size() - 4)), ".TMP") << name;
    EXPECT_EQ(FileSize(path), 0);
  }
  // A folder that does not exist yields nullopt.
  EXPECT_EQ(CreateTempFile(Path("no such folder"), "UPD"), std::nullopt);
}

TEST_F(Win32Files, WriteMoveWithoutReplacingAndDelete) {
  const std::string source = Path("新文件.tmp");
  const std::string target = Path("目标.exe");
  auto out = CreateForWriting(source);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->Write("new", 3));
  EXPECT_TRUE(out->Close());
  ASSERT_TRUE(WriteWholeFile(target, "old"));

  // While the target exists the move fails and the target's content is left as it was.
  EXPECT_FALSE(MoveFile(source, target));  // never replaces
  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_TRUE(DeleteFile(target));
  // The second delete fails because the file is already gone.
  EXPECT_FALSE(DeleteFile(target));
  EXPECT_TRUE(MoveFile(source, target));
  EXPECT_EQ(ReadWholeFile(target), "new");
  EXPECT_FALSE(FileExists(source));
  // A missing subfolder is not created; the call returns null.
  EXPECT_EQ(CreateForWriting(Path("missing\\x.bin")), nullptr);
}

TEST_F(Win32Files, ReadOnlyHiddenFileIsDeletableOnceCleared) {
  const std::string file = Path("locked.dll");
  ASSERT_TRUE(WriteWholeFile(file, "x"));
  ASSERT_TRUE(::SetFileAttributesW(Widen(file).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // The read-only attribute alone makes the delete fail.
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_TRUE(ClearReadOnlyHidden(file));
  EXPECT_EQ(::GetFileAttributesW(Widen(file).c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
  EXPECT_TRUE(DeleteFile(file));
  // Clearing attributes on a file that no longer exists reports failure.
  EXPECT_FALSE(ClearReadOnlyHidden(file));
}

// A mount-point reparse buffer: tag, data length, reserved, the offsets and lengths of
// the substitute and print names, then both names.
struct MountPoint {
  // The header is the tag, dataLength and reserved, 8 bytes in all, before the four name offsets
  // and lengths.
  DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  // Counts the bytes after that 8-byte header: the four WORDs below plus both names and their
  // terminators.
  WORD dataLength = 0;
  WORD reserved = 0;
  // Offsets are in bytes from the start of names; the substitute name stays at offset 0.
  WORD substituteOffset = 0;
  WORD substituteLength = 0;
  WORD printOffset = 0;
  WORD printLength = 0;
  // Substitute name, its NUL, print name, its NUL; 1024 wide characters give 2048 bytes of room.
  wchar_t names[1024] = {};
};

// Makes `link` a junction to `target`; false where the file system cannot.
bool MakeJunction(const fs::path& link, const fs::path& target) {
  // The link has to exist as a new empty directory before a reparse point can be set on it; an
  // existing path makes this fail.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring print = fs::absolute(target).wstring();
  const std::wstring substitute = L"\\??\\" + print;
  MountPoint buffer;
  const std::size_t subBytes = substitute.size() * sizeof(wchar_t);
  const std::size_t printBytes = print.size() * sizeof(wchar_t);
  // The 4 bytes are the two wide NUL terminators. For C:\t\real the print name is 9 characters (18
  // bytes) and the substitute 13 (26 bytes), so 48 bytes fit easily.
  if (subBytes + printBytes + 4 > sizeof buffer.names) return false;
  std::memcpy(buffer.names, substitute.c_str(), subBytes + sizeof(wchar_t));
  std::memcpy(reinterpret_cast<char*>(buffer.names) + subBytes + sizeof(wchar_t), print.c_str(),
              printBytes + sizeof(wchar_t));
  buffer.substituteLength = static_cast<WORD>(subBytes);
  // The print name starts right after the substitute name and its NUL, at byte 28 in that example.
  buffer.printOffset = static_cast<WORD>(subBytes + sizeof(wchar_t));
  buffer.printLength = static_cast<WORD>(printBytes);
  // With the example above: 8 + 26 + 18 + 4 = 56.
  buffer.dataLength = static_cast<WORD>(8 + subBytes + printBytes + 2 * sizeof(wchar_t));
  // BACKUP_SEMANTICS is needed to open a directory, and OPEN_REPARSE_POINT opens the link itself
  // rather than what it points to.
  const HANDLE dir = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const BOOL ok = ::DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, &buffer, 8u + buffer.dataLength, nullptr, 0,
                                    &returned, nullptr);
  ::CloseHandle(dir);
  return ok;
}

TEST_F(Win32Files, JunctionIsRemovedWithoutItsTarget) {
  const fs::path target = dir_ / L"real";
  fs::create_directories(target);
  ASSERT_TRUE(WriteWholeFile(Narrow((target / L"keep.txt").wstring()), "keep"));
  EXPECT_FALSE(IsReparsePointDirectory(Narrow(target.wstring())));

  const fs::path link = dir_ / L"junction";
  // Where the file system refuses, the test is skipped rather than failed, with the system error
  // in the message.
  if (!MakeJunction(link, target)) GTEST_SKIP() << "no junctions here (error " << ::GetLastError() << ")";
  EXPECT_TRUE(IsReparsePointDirectory(Narrow(link.wstring())));
  // Removing the junction must delete only the link; the target's file has to survive.
  EXPECT_TRUE(RemoveDirectory(Narrow(link.wstring())));
  EXPECT_FALSE(fs::exists(link));
  EXPECT_TRUE(fs::exists(target / L"keep.txt"));
}

TEST(Win32Registry, ValuesRoundTripInThe32BitView) {
  struct Case {
    RegistryRoot root;
    HKEY raw;
  } cases[] = {{RegistryRoot::CurrentUser, HKEY_CURRENT_USER}, {RegistryRoot::LocalMachine, HKEY_LOCAL_MACHINE}};
  // The key is named by process id so concurrent runs do not collide.
  const std::string key = "\\Software\\LfEngineTest\\" + std::to_string(::GetCurrentProcessId());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root == RegistryRoot::CurrentUser ? "HKCU" : "HKLM");
    EXPECT_EQ(RegistryGetString(c.root, key, "LastURL"), std::nullopt);  // the key is made, the value absent
    ASSERT_TRUE(RegistrySetString(c.root, key, "LastURL", "http://更新.example/update.inf"));
    EXPECT_EQ(RegistryGetString(c.root, key, "LastURL"), "http://更新.example/update.inf");
    // An empty value reads back as an empty string, not as nullopt.
    ASSERT_TRUE(RegistrySetString(c.root, key, "LastDate", ""));
    EXPECT_EQ(RegistryGetString(c.root, key, "LastDate"), "");

    // Written where a 32-bit program reads it; for HKLM\Software that is a tree of its
    // own, apart from the 64-bit view.
    const std::wstring subKey = Widen(key.substr(1));
    HKEY raw = nullptr;
    // The value has to be visible through the 32-bit view.
    EXPECT_EQ(::RegOpenKeyExW(c.raw, subKey.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &raw), ERROR_SUCCESS);
    if (raw) ::RegCloseKey(raw);
    if (c.root == RegistryRoot::LocalMachine) {
      raw = nullptr;
      // For HKLM the 64-bit view must not see the key, because Software there is redirected for
      // 32-bit programs.
      EXPECT_NE(::RegOpenKeyExW(c.raw, subKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &raw), ERROR_SUCCESS);
      if (raw) ::RegCloseKey(raw);
    }
    HKEY view = nullptr;
    // Removes the whole test tree from the 32-bit view; a failure to open or delete is ignored.
    if (::RegOpenKeyExW(c.raw, L"Software", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &view) == ERROR_SUCCESS) {
      ::RegDeleteTreeW(view, L"LfEngineTest");
      ::RegCloseKey(view);
    }
  }
}

TEST(Win32Processes, StartWaitAndExitCodes) {
  // RunAndWait gives the process's exit code, or nullopt when the program cannot be started.
  EXPECT_EQ(RunAndWait("cmd.exe /c exit 7", false), 7u);
  EXPECT_EQ(RunAndWait("cmd.exe /c exit 0", true), 0u);
  EXPECT_EQ(RunAndWait("no-such-program-here.exe -v x y", false), std::nullopt);
  EXPECT_TRUE(StartCommandLine("cmd.exe /c exit 0"));
  EXPECT_FALSE(StartCommandLine("no-such-program-here.exe"));
  // A result of 32 or less is the failure range of ShellExecute.
  EXPECT_LE(ShellOpen("C:\\no\\such\\file.exe", "", "open", true), 32);
  EXPECT_EQ(CurrentProcessId(), ::GetCurrentProcessId());
  EXPECT_EQ(ProgramResource("UTIL"), std::nullopt);  // the test program carries none
}

TEST(Win32DialUp, FunctionsAreFoundInTheInternetLibrary) {
  // A sentinel that the call must overwrite; neither call may return -1, whatever the machine's
  // connection state.
  std::uint32_t flags = 0xFFFFFFFFu;
  EXPECT_NE(InternetGetConnectedState(flags), -1);
  EXPECT_NE(flags, 0xFFFFFFFFu);
  EXPECT_NE(InternetAutodialHangup(), -1);
}

}  // namespace
}  // namespace lf::platform

#endif  // _WIN32
