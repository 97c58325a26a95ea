// The helper programs the other programs carry: "UPD" is restarter.exe in SZDD form in
// every program that can restart the application, "UTIL" is patcher.exe as it is in the
// client. Read from the built files as resources, the way the programs find them.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/platform.h"
#include "engine/szdd.h"
#include "e2e_support.h"
#include "programs.h"

namespace fs = std::filesystem;
using lf::test::Read;

namespace {

std::optional<std::string> Resource(const fs::path& program, const wchar_t* name) {
  const HMODULE module = LoadLibraryExW(program.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return std::nullopt;
  std::optional<std::string> bytes;
  if (const HRSRC found = FindResourceW(module, name, RT_RCDATA)) {
    if (const HGLOBAL loaded = LoadResource(module, found))
      bytes = std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
  }
  FreeLibrary(module);
  return bytes;
}

TEST(EmbeddedHelpers, EachProgramCarriesTheHelpersItNeeds) {
  const std::string restarter = Read(lf::test::ProgramFile("restarter"));
  const std::string patcher = Read(lf::test::ProgramFile("patcher"));
  ASSERT_FALSE(restarter.empty());
  const fs::path work = fs::temp_directory_path() / ("lf-embedded-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(work);
  for (const char* program : {"LFeduApp", "updater", "updatectl"}) {
    SCOPED_TRACE(program);
    const auto upd = Resource(lf::test::ProgramFile(program), L"UPD");
    ASSERT_TRUE(upd);
    const auto header = lf::ParseSzddHeader(*upd);
    ASSERT_TRUE(header);
    // The name in the header turns restarter.ex_ back into restarter.exe.
    EXPECT_EQ(lf::SzddExpandedName("restarter.ex_", header->keptLetter), "restarter.exe");
    const fs::path packed = work / "restarter.ex_";
    std::ofstream(packed, std::ios::binary) << *upd;
    ASSERT_TRUE(lf::platform::LzExpand(packed.string(), (work / "restarter.exe").string()));
    EXPECT_EQ(Read(work / "restarter.exe"), restarter);
  }
  EXPECT_EQ(Resource(lf::test::ProgramFile("LFeduApp"), L"UTIL"), patcher);
  EXPECT_FALSE(Resource(lf::test::ProgramFile("updater"), L"UTIL"));
  fs::remove_all(work);
}

TEST(EmbeddedHelpers, TheRestartHelperAsksForAdministratorRights) {
  const auto manifest = [] {
    const HMODULE module =
        LoadLibraryExW(lf::test::ProgramFile("restarter").wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    std::string text;
    if (const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)))
      text.assign(static_cast<const char*>(LockResource(LoadResource(module, found))), SizeofResource(module, found));
    FreeLibrary(module);
    return text;
  }();
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << manifest;
}

}  // namespace
#endif
