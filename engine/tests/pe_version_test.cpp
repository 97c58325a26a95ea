/*
 * Checks the reader of the file version in Windows programs: ParsePeFileVersion on bytes or a
 * ByteSource, and platform::ReadFileVersion on a path. Off Windows, a suite fixture builds small
 * resource-only libraries once with the MinGW-w64 windres and gcc. The tests then compare the
 * versions found, cut copies short, damage single header fields, count the bytes read, and flip
 * bytes one by one. Helpers find the fixed version block by its UTF-16 key and the section that
 * holds it through the section table. On Windows, the system's reading of a built program is
 * compared with the portable reader.
 */
#include "engine/pe_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

#include "engine/platform.h"
#include "engine/version.h"

namespace lf {
namespace {

std::string Show(const std::optional<platform::FixedFileVersion>& v) {
  return v ? VersionToStr(MakeVersion(v->fileVersionMS, v->fileVersionLS)) : "none";
}

// Reads the whole file. A file that cannot be opened gives an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ParsePeFileVersion, RejectsTextsThatAreNoProgram) {
  // The inputs are: empty; a bare "MZ"; 64 zero bytes; "MZ" followed by 0xFF bytes, whose header
  // offset at 0x3C reads 0xFFFFFFFF; and 4096 'M' bytes, which start "MM".
  for (const std::string& bytes : {std::string(), std::string("MZ"), std::string(64, '\0'),
                                  std::string("MZ") + std::string(62, '\xff'), std::string(4096, 'M')}) {
    EXPECT_EQ(Show(ParsePeFileVersion(bytes)), "none");
  }
}

#ifndef _WIN32

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Little-endian: the byte at `at` is the lowest. For example, bytes 01 02 00 00 give 0x0201. .at()
// throws on an offset past the end instead of reading outside.
std::uint32_t GetU32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(b.at(at + i))} << (8 * i);
  return v;
}
// Little-endian writes through .at(), so an offset past the end throws.
void PutU32(std::string& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU16(std::string& b, std::size_t at, std::uint16_t v) {
  b.at(at) = static_cast<char>(v & 0xFF);
  b.at(at + 1) = static_cast<char>(v >> 8);
}

// An entry function of the library's own, because the link uses -nostdlib.
const char kEntrySource[] =
    "int __stdcall DllMainCRTStartup(void* m, unsigned r, void* p) {\n"
    "  (void)m; (void)r; (void)p;\n"
    "  return 1;\n"
    "}\n";

// FILEVERSION differs from PRODUCTVERSION 9,9,9,9, and the string table's FileVersion is "x".
// Reading either of the wrong places would give a different answer.
std::string VersionRc(const char* fileVersion) {
  return std::string("#include <winver.h>\n1 VERSIONINFO\n FILEVERSION ") + fileVersion +
         "\n PRODUCTVERSION 9,9,9,9\n FILEOS VOS_NT_WINDOWS32\nBEGIN\n"
         "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"080404b0\"\n    BEGIN\n"
         "      VALUE \"FileVersion\", \"x\"\n    END\n  END\nEND\n";
}

// Resources of other types before the version, named and numbered; the version itself
// under a name, in two languages (0x0409 is listed first).
const char kMixedRc[] =
    "#include <winver.h>\n"
    "LANGUAGE 0x04, 0x02\n"
    "HELLO PAYLOAD { \"a named type\" }\n"
    "7 RCDATA { \"data\" }\n"
    "STRINGTABLE { 1, \"text\" }\n"
    "LANGUAGE 0x04, 0x02\n"
    "NAMED VERSIONINFO\n FILEVERSION 2,2,2,2\nBEGIN\nEND\n"
    "LANGUAGE 0x09, 0x01\n"
    "NAMED VERSIONINFO\n FILEVERSION 1,1,1,1\nBEGIN\nEND\n";

// Other resources, but no VERSIONINFO.
const char kNoVersionRc[] = "7 RCDATA { \"data\" }\nSTRINGTABLE { 1, \"text\" }\n";

// Resource-only libraries built with the MinGW-w64 tools: PE32 (i686) and PE32+ (x86_64).
class PeFixtures : public ::testing::Test {
 protected:
  // If any tool is missing, the reason is recorded and nothing is built; SetUp then skips every
  // test.
  static void SetUpTestSuite() {
    for (const char* tool : {"i686-w64-mingw32-windres", "i686-w64-mingw32-gcc", "x86_64-w64-mingw32-windres",
                             "x86_64-w64-mingw32-gcc"}) {
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
        skipReason_ = std::string(tool) + " is not installed";
        return;
      }
    }
    // The folder name mixes the run's random seed with a hash of rand(), so separate runs rarely
    // collide.
    dir_ = std::filesystem::temp_directory_path() /
           ("lf_pe_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            std::to_string(std::hash<std::string>()(std::to_string(std::rand()))));
    std::filesystem::create_directories(dir_);
    WriteBytes(dir_ / "entry.c", kEntrySource);
    Build("pe32", "i686", VersionRc("2,1,4,0"));
    Build("pe32plus", "x86_64", VersionRc("40000,65535,1,2"));
    Build("mixed32", "i686", kMixedRc);
    Build("mixed64", "x86_64", kMixedRc);
    Build("noversion64", "x86_64", kNoVersionRc);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // dir_ is empty when the tools were missing, and then nothing is removed.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  }

  // windres compiles the script to a COFF object, and gcc links it with entry.c into a DLL. &&
  // keeps gcc from running after a failed windres. Any failed build skips the whole suite.
  static void Build(const std::string& name, const std::string& arch, const std::string& rc) {
    const std::string base = (dir_ / name).string();
    WriteBytes(base + ".rc", rc);
    const std::string cmd = arch + "-w64-mingw32-windres -O coff -o " + base + ".o " + base + ".rc && " + arch +
                            "-w64-mingw32-gcc -shared -nostdlib -o " + base + ".dll " + (dir_ / "entry.c").string() +
                            " " + base + ".o";
    if (std::system(cmd.c_str()) != 0) skipReason_ = "could not build the fixture " + name;
  }
  static std::string Path(const std::string& name) { return (dir_ / (name + ".dll")).string(); }
  static std::string Bytes(const std::string& name) { return ReadBytes(Path(name)); }

  // Offset just past the fixed root block: all the reader needs of a file lies before it.
  static std::size_t FixedBlockEnd(const std::string& bytes) {
    // The key "VS_VERSION_INFO" in UTF-16LE with its terminating zero: 16 characters, 32 bytes.
    const std::string key("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32);
    const std::size_t at = bytes.find(key);
    EXPECT_NE(at, std::string::npos);
    // The key must occur exactly once, or the offsets below could point at the wrong block.
    EXPECT_EQ(bytes.find(key, at + 1), std::string::npos);
    // The block starts 6 bytes before the key, after its three 16-bit header fields. The header
    // and key take 38 bytes, padded to 40, and the fixed part takes 52 more. So the end is the
    // block's start plus 92.
    return at - 6 + 40 + 52;
  }

  // The section that holds the version block: its relative virtual address and its
  // offset in the file.
  struct ResourceSection {
    std::uint32_t va = 0;
    std::uint32_t ptr = 0;
  };
  static ResourceSection ResourceSectionOf(const std::string& b) {
    // The offset of the e_lfanew field at 0x3C gives the PE header. NumberOfSections is the high
    // half of the word at pe+4. The section table starts after the 24-byte signature and file
    // header plus SizeOfOptionalHeader. Each 40-byte entry holds the virtual address at +12, the
    // raw size at +16 and the raw offset at +20.
    const std::size_t block = FixedBlockEnd(b) - 92;
    const std::size_t pe = GetU32(b, 0x3C);
    const std::size_t count = GetU32(b, pe + 4) >> 16;
    const std::size_t table = pe + 24 + (GetU32(b, pe + 20) & 0xFFFF);
    for (std::size_t s = table; s < table + count * 40; s += 40) {
      const std::uint32_t ptr = GetU32(b, s + 20);
      // The section whose raw bytes contain the start of the version block.
      if (block >= ptr && block < ptr + GetU32(b, s + 16)) return {GetU32(b, s + 12), ptr};
    }
    ADD_FAILURE() << "no section holds the version block";
    return {};
  }

  // Static inline, so the folder and skip reason are shared by every test in the suite.
  static inline std::filesystem::path dir_;
  static inline std::string skipReason_;
};

TEST_F(PeFixtures, ReadsTheFileVersionNotTheProductVersion) {
  const std::map<std::string, std::string> expected = {
      {"pe32", "2.1.4.0"},
      {"pe32plus", "40000.65535.1.2"},
      {"mixed32", "1.1.1.1"},  // first name, first language
      {"mixed64", "1.1.1.1"},
      {"noversion64", "none"},
  };
  for (const auto& [name, version] : expected) {
    SCOPED_TRACE(name);
    // The path reader and the byte reader must agree for each fixture.
    EXPECT_EQ(Show(platform::ReadFileVersion(Path(name))), version);
    EXPECT_EQ(Show(ParsePeFileVersion(Bytes(name))), version);
  }
  // An engine path with backslashes names the same file.
  std::string enginePath = Path("pe32");
  // On this platform the backslashes must be turned back into slashes by the reader.
  for (char& c : enginePath) c = c == '/' ? '\\' : c;
  EXPECT_EQ(Show(platform::ReadFileVersion(enginePath)), "2.1.4.0");
}

TEST_F(PeFixtures, FilesThatAreNoProgramGiveNoVersion) {
  WriteBytes(dir_ / "empty.dll", "");
  // A missing file, an empty file, a folder, and this test's own program, which is not PE.
  for (const std::string& path : {(dir_ / "missing.dll").string(), (dir_ / "empty.dll").string(), dir_.string(),
                                 std::string("/proc/self/exe")}) {
    EXPECT_EQ(Show(platform::ReadFileVersion(path)), "none") << path;
  }
}

TEST_F(PeFixtures, TruncatedCopiesGiveNoVersionUntilTheFixedBlockIsWhole) {
  for (const char* name : {"pe32", "pe32plus"}) {
    SCOPED_TRACE(name);
    const std::string bytes = Bytes(name);
    const std::size_t end = FixedBlockEnd(bytes);
    ASSERT_LT(end, bytes.size());
    // Every cut length from 0 to the full size: a version appears exactly once the cut reaches the
    // fixed block's end.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      ASSERT_EQ(ParsePeFileVersion(std::string_view(bytes).substr(0, cut)).has_value(), cut >= end) << cut;
    }
    // The same through files, where the reader asks for each part with its own read.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{0x40}, end - 1, end}) {
      WriteBytes(dir_ / "cut.dll", bytes.substr(0, cut));
      EXPECT_EQ(platform::ReadFileVersion((dir_ / "cut.dll").string()).has_value(), cut >= end) << cut;
    }
  }
}

TEST_F(PeFixtures, DamagedStructuresGiveNoVersion) {
  struct Damage {
    const char* what;
    // Receives the PE header offset, the optional header's start (pe+24), and whether the file is
    // PE32+.
    std::function<void(std::string& b, std::size_t pe, std::size_t opt, bool plus)> apply;
  };
  const Damage damages[] = {
      {"no MZ", [](std::string& b, std::size_t, std::size_t, bool) { b[1] = 'X'; }},
      {"PE header past the end", [](std::string& b, std::size_t, std::size_t, bool) { PutU32(b, 0x3C, 0xFFFFFFF0u); }},
      {"no PE signature", [](std::string& b, std::size_t pe, std::size_t, bool) { b[pe + 1] = 'X'; }},
      {"unknown optional header", [](std::string& b, std::size_t, std::size_t opt, bool) { PutU16(b, opt, 0x10c); }},
      {"two data directories",
       [](std::string& b, std::size_t, std::size_t opt, bool plus) { PutU32(b, opt + (plus ? 108 : 92), 2); }},
      {"optional header too short",
       [](std::string& b, std::size_t pe, std::size_t, bool plus) { PutU16(b, pe + 20, plus ? 127 : 111); }},
      {"no resources",
       [](std::string& b, std::size_t, std::size_t opt, bool plus) { PutU32(b, opt + (plus ? 128 : 112), 0); }},
      {"resources in no section",
       [](std::string& b, std::size_t, std::size_t opt, bool plus) { PutU32(b, opt + (plus ? 128 : 112), 0x7FFFFFF0u); }},
      {"no sections", [](std::string& b, std::size_t pe, std::size_t, bool) { PutU16(b, pe + 6, 0); }},
      {"section table past the end", [](std::string& b, std::size_t pe, std::size_t, bool) { PutU16(b, pe + 6, 0xFFFF); }},
      {"other key", [](std::string& b, std::size_t, std::size_t, bool) { b[FixedBlockEnd(b) - 92 + 6] = 'W'; }},
      {"other signature", [](std::string& b, std::size_t, std::size_t, bool) { b[FixedBlockEnd(b) - 52] ^= 1; }},
      {"version data shorter than its fixed block",
       [](std::string& b, std::size_t, std::size_t, bool) {
         // The data entry holds the block's relative virtual address and its size.
         const std::size_t block = FixedBlockEnd(b) - 92;
         const ResourceSection rsrc = ResourceSectionOf(b);
         std::string rva(4, '\0');
         // The block's relative virtual address: the section's address plus the block's offset
         // within the section.
         PutU32(rva, 0, static_cast<std::uint32_t>(rsrc.va + (block - rsrc.ptr)));
         // The data entry is searched from the section's start and must lie before the block.
         const std::size_t entry = b.find(rva, rsrc.ptr);
         ASSERT_LT(entry, block);
         // 91 is one byte less than the 92 the fixed block needs.
         PutU32(b, entry + 4, 91);
       }},
  };
  for (const char* name : {"pe32", "pe32plus"}) {
    const std::string good = Bytes(name);
    const std::size_t pe = GetU32(good, 0x3C);
    for (const Damage& d : damages) {
      SCOPED_TRACE(std::string(name) + ": " + d.what);
      std::string bytes = good;
      // Each damage is applied to a fresh copy of the good bytes.
      d.apply(bytes, pe, pe + 24, std::string(name) == "pe32plus");
      EXPECT_EQ(Show(ParsePeFileVersion(bytes)), "none");
    }
  }
}

// A buffer that counts what the reader asks of it.
class CountingBytes final : public ByteSource {
 public:
  // Counts the total bytes requested and the largest single request. The counters are mutable
  // because ReadAt is const.
  explicit CountingBytes(std::string_view bytes) : inner_(bytes) {}
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const override {
    total += size;
    largest = std::max(largest, size);
    return inner_.ReadAt(offset, buffer, size);
  }
  mutable std::size_t total = 0;
  mutable std::size_t largest = 0;

 private:
  MemoryByteSource inner_;
};

TEST_F(PeFixtures, ReadsOnlyTheBytesItNeedsEvenWhenCountsAreDamaged) {
  for (const char* name : {"pe32", "pe32plus"}) {
    SCOPED_TRACE(name);
    const std::string good = Bytes(name);
    CountingBytes counted(good);
    EXPECT_TRUE(ParsePeFileVersion(counted).has_value());
    // A good file needs under 1024 bytes in total, however large it is.
    EXPECT_LT(counted.total, 1024u) << "of " << good.size();

    // Counts of sections and of resource entries that run past the end of the file are
    // found out before any buffer is sized by them.
    const std::size_t pe = GetU32(good, 0x3C);
    const bool plus = std::string(name) == "pe32plus";
    // The resource directory's address, from data directory entry 2.
    const std::uint32_t resourceRva = GetU32(good, pe + 24 + (plus ? 128 : 112));
    const ResourceSection rsrc = ResourceSectionOf(good);
    // The root resource directory's file offset.
    const std::size_t root = rsrc.ptr + (resourceRva - rsrc.va);
    std::string manySections = good;
    PutU16(manySections, pe + 6, 0xFFFF);
    std::string manyEntries = good;
    // The root directory's NumberOfIdEntries field, at offset 14.
    PutU16(manyEntries, root + 14, 0xFFFF);
    for (const std::string* bytes : {&manySections, &manyEntries}) {
      CountingBytes damaged(*bytes);
      EXPECT_FALSE(ParsePeFileVersion(damaged).has_value());
      // No single read reaches 1024 bytes, so no buffer was sized by the damaged count.
      EXPECT_LT(damaged.largest, 1024u);
    }
  }
}

TEST_F(PeFixtures, FlippedBytesNeverReadOutsideAndBytesPastTheBlockDoNotCount) {
  for (const char* name : {"pe32plus", "mixed32"}) {
    SCOPED_TRACE(name);
    const std::string good = Bytes(name);
    const std::string expected = Show(ParsePeFileVersion(good));
    // For pe32plus, flips past the fixed block must not change the result. For mixed32 no position
    // is compared, so only out-of-bounds reads matter.
    const std::size_t end = std::string(name) == "pe32plus" ? FixedBlockEnd(good) : good.size();
    for (std::size_t at = 0; at < good.size(); ++at) {
      for (const char mask : {'\xff', '\x80', '\x01'}) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ mask);
        const std::string got = Show(ParsePeFileVersion(bytes));  // sanitizers watch the reads
        // Results for flips before the end are not compared; they may change or vanish.
        if (at >= end) {
          ASSERT_EQ(got, expected) << at;
        }
      }
    }
  }
}

#else  // _WIN32

// The system's reading of a version resource against the portable reader, on a
// program of ours that carries one.
TEST(ReadFileVersion, AgreesWithThePortableReader) {
  // LF_UPDATECTL is a path the build defines.
  const std::filesystem::path program = LF_UPDATECTL;
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "updatectl is not built";
  // u8string keeps a non-ASCII path in UTF-8, the form the engine's paths use.
  const std::u8string name = program.u8string();
  const auto system = platform::ReadFileVersion(std::string(name.begin(), name.end()));
  ASSERT_TRUE(system.has_value());
  EXPECT_EQ(Show(ParsePeFileVersion(ReadBytes(program))), Show(system));
}

#endif

}  // namespace
}  // namespace lf
