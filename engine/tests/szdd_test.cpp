/*
 * These tests cover SZDD compression as the engine writes and expands it: the naming rules for
 * compressed and expanded names, header parsing, and byte-for-byte round trips through the
 * platform expander, including large, random and window-edge data. Header builds raw headers so
 * that short, plain and wrong-method inputs can be fed in, and ProgramLikeData builds repetitive
 * data that compresses well. Tests that depend on the external mscompress and msexpand tools skip
 * where those cannot be started.
 */
#include "engine/szdd.h"

#include <gtest/gtest.h>

#include <string>

#include "archive_test_support.h"
#include "engine/platform.h"

namespace lf {
namespace {

using archive_test::CanRunFixtureTools;
using archive_test::RandomBytes;
using archive_test::ReadBytes;
using archive_test::RunShellIn;
using archive_test::ScratchFolder;
using archive_test::WriteBytes;
namespace fs = std::filesystem;

// Builds the 14-byte header: the 8-byte signature, the method letter, the kept letter, then the
// length in little-endian order; 70000 (0x11170) becomes 70 11 01 00.
std::string Header(char method, char kept, std::uint32_t length) {
  // The signature is passed with its length, so no terminator ends it early.
  std::string h("SZDD\x88\xF0\x27\x33", 8);
  h += method;
  h += kept;
  for (int shift = 0; shift < 32; shift += 8) h += static_cast<char>((length >> shift) & 0xFFu);
  return h;
}

// Text-like data with repeats at every distance up to the window and beyond.
std::string ProgramLikeData(std::size_t size) {
  std::string data;
  const std::string noise = RandomBytes(1 << 16, 3);
  std::size_t at = 0;
  // Each round appends fixed text, then a slice of noise 1 to 300 bytes long from a moving offset;
  // once past 5000 bytes it also copies 40 to 89 bytes from 4000 to 4095 bytes back. With at = 37,
  // for example, the slice is 38 bytes and the copy comes from 4037 bytes back.
  while (data.size() < size) {
    data += "section .text: mov eax, [ebp+8]; call near ptr ";
    data += noise.substr(at % noise.size(), 1 + at % 300);
    if (data.size() > 5000) data += data.substr(data.size() - 4000 - at % 96, 40 + at % 50);
    at += 37;
  }
  // The last round can overshoot, so the data is cut to the exact size.
  data.resize(size);
  return data;
}

TEST(SzddNames, CompressedNameAndKeptLetter) {
  struct Case {
    const char* name;
    const char* compressed;
    char kept;
  };
  // An extension of three or more letters has its last letter replaced by "_", and that letter is
  // kept. A shorter extension gets "_" appended and nothing kept, and a name with no extension
  // gets "._". A dot in a folder name, after either kind of separator, does not count.
  const Case cases[] = {
      {"a.exe", "a.ex_", 'e'},
      {"restarter.exe", "restarter.ex_", 'e'},
      {"x.dll", "x.dl_", 'l'},
      {"page.html", "page.htm_", 'l'},
      {"a.b.exe", "a.b.ex_", 'e'},
      {"a.c", "a.c_", '\0'},
      {"a.tx", "a.tx_", '\0'},
      {"readme", "readme._", '\0'},
      {"C:\\dir.d\\file", "C:\\dir.d\\file._", '\0'},
      {"dir.d/file.txt", "dir.d/file.tx_", 't'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SzddCompressedName(c.name), c.compressed);
    EXPECT_EQ(SzddKeptLetter(c.name), c.kept) << c.name;
  }
}

// The expanded name as LZ32's GetExpandedName gives it (checked under Wine).
TEST(SzddNames, ExpandedNameAsTheLzLibraryGivesIt) {
  struct Case {
    const char* path;
    char kept;
    const char* expanded;
  };
  // A kept letter replaces the trailing "_" in the case of the letter before it; '\0' just drops
  // the "_". Names without a dot in the last component, or without a trailing "_", come back
  // unchanged.
  const Case cases[] = {
      {"x.dl_", 'l', "x.dll"},
      {"Y.EX_", 'e', "Y.EXE"},  // the letter follows the case of the name
      {"z.ex_", 'E', "z.exe"},
      {"w.exe_", '\0', "w.exe"},  // nothing kept: the "_" goes
      {"v.c_", '\0', "v.c"},
      {"u.c_", 'x', "u.cx"},
      {"readme._", '\0', "readme."},
      {"noext_", 'x', "noext_"},  // no dot: unchanged
      {"a.b.ex_", 'e', "a.b.exe"},
      {"n.ex_", '1', "n.ex1"},
      {"t.ex", 'e', "t.ex"},
      {"C:\\DIR\\1.2_", 'e', "C:\\DIR\\1.2E"},  // the last letter of the whole path counts
      {"C:\\Dir.x\\1_", 'e', "C:\\Dir.x\\1_"},  // a dot in a folder is no extension
      {"C:\\t\\", 'e', "C:\\t\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(SzddExpandedName(c.path, c.kept), c.expanded) << c.path;

  // A round trip restores each name; for Setup.Exe the "e" is kept and takes the lower case of the
  // "x" before it.
  for (const char* name : {"a.exe", "x.dll", "a.c", "a.tx", "a.b.exe", "D:\\p\\Setup.Exe"}) {
    EXPECT_EQ(SzddExpandedName(SzddCompressedName(name), SzddKeptLetter(name)), name);
  }
}

TEST(SzddHeader, ReadsWhatTheWriterWrites) {
  const auto header = ParseSzddHeader(SzddCompress(std::string(70000, 'q'), 'e'));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->method, 'A');
  EXPECT_EQ(header->keptLetter, 'e');
  EXPECT_EQ(header->length, 70000u);
  // Empty input gives the header alone, with length 0 and no payload.
  EXPECT_EQ(SzddCompress("", 'x'), Header('A', 'x', 0));
  // One byte short of the 14-byte header is refused.
  EXPECT_FALSE(ParseSzddHeader(Header('A', 'x', 0).substr(0, 13)));
  EXPECT_FALSE(ParseSzddHeader("MZ\x90\x00 not compressed at all"));
}

// Our writer's output read back by the platform's expander (libmspack natively, LZ32
// on Windows), byte for byte.
TEST(LzExpand, ReadsBackSzddCompress) {
  struct Case {
    const char* label;
    std::string data;
  };
  // Leading spaces can match the space-filled starting window of the SZDD format, and the other
  // cases cover empty input, a single byte, long runs and incompressible data.
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"short text", "Hello, hello, hello world.\r\n"},
      {"run", std::string(10000, 'a')},
      {"leading spaces", std::string(40, ' ') + "then text" + std::string(5000, ' ')},
      {"random", RandomBytes(65536, 1)},
      {"window-sized repeats", [] {
         // A 4095-byte block is repeated right away, then again after 8192 other bytes, which is
         // beyond the 4096-byte window, so the last copy cannot refer back to the first ones.
         const std::string block = RandomBytes(4095, 2);
         return block + block + RandomBytes(4096, 5) + RandomBytes(4096, 5) + block;
       }()},
      {"program-like", ProgramLikeData(300000)},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string compressed = folder / "data.bi_";
    const std::string expanded = folder / "data.bin";
    WriteBytes(compressed, SzddCompress(c.data, 'n'));
    ASSERT_TRUE(platform::LzExpand(compressed, expanded));
    // Comparing with == keeps a failure from printing the whole data, as EXPECT_EQ would.
    EXPECT_TRUE(ReadBytes(expanded) == c.data);
  }
}

TEST(LzExpand, SeveralMegabytesReadBackAndShrink) {
  // Six mebibytes of program-like data.
  const std::string data = ProgramLikeData(6 << 20);
  const std::string compressed = SzddCompress(data, 'e');
  // The compressed output must be less than half the input.
  EXPECT_LT(compressed.size(), data.size() / 2);
  ScratchFolder folder;
  WriteBytes(folder / "big.ex_", compressed);
  ASSERT_TRUE(platform::LzExpand(folder / "big.ex_", folder / "big.exe"));
  EXPECT_TRUE(ReadBytes(folder / "big.exe") == data);
}

TEST(SzddCompress, RepeatedTextUsesLongMatches) {
  // The 45-byte sentence is repeated until the text reaches 64 KiB.
  std::string text;
  while (text.size() < 65536) text += "The quick brown fox jumps over the lazy dog. ";
  // Each 18-byte match costs 2 bytes and one flag bit: about 12% at best.
  EXPECT_LT(SzddCompress(text, 't').size(), text.size() * 15 / 100);
}

TEST(LzExpand, PlainDamagedAndMissingFiles) {
  ScratchFolder folder;
  WriteBytes(folder / "plain.ex_", "not compressed");
  // A file without the SZDD signature is copied unchanged and counts as success.
  EXPECT_TRUE(platform::LzExpand(folder / "plain.ex_", folder / "plain.out"));
  EXPECT_EQ(ReadBytes(folder / "plain.out"), "not compressed");

  // Any method other than 'A' is refused.
  WriteBytes(folder / "method.ex_", Header('B', 'e', 4) + "abcd");
  EXPECT_FALSE(platform::LzExpand(folder / "method.ex_", folder / "method.out"));
  EXPECT_FALSE(platform::LzExpand(folder / "missing.ex_", folder / "missing.out"));
  // An output path in a missing folder fails rather than creating the folder.
  EXPECT_FALSE(platform::LzExpand(folder / "plain.ex_", folder / (fs::path("no-such-folder") / "x.out")));
}

// The same expectations for both backends: natively our own rule, on Windows LZ32's.
TEST(LzExpandedName, OfFilesOnDisk) {
  struct Case {
    const char* name;
    std::string content;
    const char* expanded;
  };
  // A valid header gives the name with its kept letter applied. A plain file, a header cut to 9
  // bytes or an unknown method leaves the name unchanged.
  const Case cases[] = {
      {"x.dl_", SzddCompress("library", 'l'), "x.dll"},
      {"UP.EX_", SzddCompress("program", 'e'), "UP.EXE"},
      {"w.exe_", SzddCompress("nothing kept", '\0'), "w.exe"},
      {"u.c_", SzddCompress("source", 'x'), "u.cx"},
      {"noext_", SzddCompress("no dot", 'x'), "noext_"},
      {"plain.ex_", "not compressed", "plain.ex_"},
      {"short.ex_", Header('A', 'e', 0).substr(0, 9), "short.ex_"},
      {"method.ex_", Header('B', 'e', 0), "method.ex_"},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    WriteBytes(folder / c.name, c.content);
    EXPECT_EQ(platform::LzExpandedName(folder / c.name), folder / c.expanded) << c.name;
  }
  EXPECT_EQ(platform::LzExpandedName(folder / "missing.ex_"), std::nullopt);
}

// Files made by Debian's mscompress: named x.exe_ with no kept letter. (mscompress
// damages inputs of a few bytes; this one is large enough.)
TEST(LzExpand, ExpandsMscompressOutput) {
  if (!CanRunFixtureTools()) GTEST_SKIP() << "mscompress cannot be started from this build";
  ScratchFolder folder;
  const std::string data = ProgramLikeData(200000);
  WriteBytes(folder / "tool.exe", data);
  ASSERT_TRUE(RunShellIn(folder.path(), "mscompress tool.exe"));
  const std::string compressed = folder / "tool.exe_";
  // The mscompress output keeps no letter, so its expanded name simply drops the trailing "_".
  ASSERT_EQ(platform::LzExpandedName(compressed), folder / "tool.exe");
  ASSERT_TRUE(platform::LzExpand(compressed, folder / "expanded.exe"));
  EXPECT_TRUE(ReadBytes(folder / "expanded.exe") == data);
}

// A third decoder, Debian's msexpand, reads our writer's output too.
TEST(SzddCompress, MsexpandReadsItsOutput) {
  if (!CanRunFixtureTools()) GTEST_SKIP() << "msexpand cannot be started from this build";
  ScratchFolder folder;
  // The random tail adds a stretch that barely compresses after the repetitive part.
  const std::string data = ProgramLikeData(500000) + RandomBytes(20000, 9);
  WriteBytes(folder / "ours.ex_", SzddCompress(data, 'e'));
  // msexpand reads the compressed data from standard input and writes the expanded bytes to
  // standard output.
  ASSERT_TRUE(RunShellIn(folder.path(), "msexpand < ours.ex_ > theirs.exe"));
  EXPECT_TRUE(ReadBytes(folder / "theirs.exe") == data);
}

}  // namespace
}  // namespace lf
