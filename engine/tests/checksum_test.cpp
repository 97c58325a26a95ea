#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive_test_support.h"
#include "engine/base64.h"
#include "engine/crc32.h"

namespace lf {
namespace {

using archive_test::ScratchFolder;
using archive_test::WriteBytes;

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFFu);
  return bytes;
}

// Expected values come from a separate implementation of the same rules. Sizes around
// 4096 check the block loop: a full block must be followed by another read, and the
// bytes of every block count.
TEST(FileChecksums, FilesOfKnownContent) {
  struct Case {
    const char* label;
    std::string content;
    std::uint32_t crc;
    std::int32_t byteSum;
  };
  const Case cases[] = {
      {"empty", "", 0, -1},
      {"a", "a", 0xE8B7BE44u, 96},  // the published CRC-32 would end in ...43
      {"abc", "abc", 0x6C8D9D41u, 293},
      {"4095 bytes", Pattern(4095), 0xF4D856CFu, 522107},
      {"4096 bytes", Pattern(4096), 0x28D10693u, 522239},
      {"4097 bytes", Pattern(4097), 0x4E19706Au, 522246},
      {"10000 bytes", Pattern(10000), 0x71267273u, 1274455},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder / c.label;
    WriteBytes(path, c.content);
    EXPECT_EQ(FileCRC32(path), static_cast<std::int32_t>(c.crc));
    EXPECT_EQ(FileByteSum(path), c.byteSum);
  }
  // High checksums come out negative, as the control file's signed integers.
  EXPECT_LT(FileCRC32(folder / "a"), 0);
  EXPECT_EQ(FileCRC32(folder / "abc"), 1821220161);
}

TEST(FileChecksums, MissingFileOrFolderCountsAsEmpty) {
  ScratchFolder folder;
  for (const std::string& path : {folder / "missing.bin", folder.path().string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FileCRC32(path), 0);
    EXPECT_EQ(FileByteSum(path), -1);
  }
}

TEST(FileChecksums, StepsCarryTheirStateAcrossPieces) {
  const std::string data = Pattern(10000);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  std::uint32_t crc = kChecksumStart, sum = kChecksumStart;
  for (std::size_t at = 0; at < data.size(); at += 777) {
    const std::size_t n = std::min<std::size_t>(777, data.size() - at);
    crc = Crc32Step(crc, bytes + at, n);
    sum = ByteSumStep(sum, bytes + at, n);
  }
  EXPECT_EQ(~crc, 0x71267273u);
  EXPECT_EQ(static_cast<std::int32_t>(sum), 1274455);
}

TEST(Base64Encode, EncodesOneByteForEachUtf16Unit) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"user:pass", "dXNlcjpwYXNz"},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {"\xC3\xA9", "6Q=="},                  // U+00E9 keeps its one byte
      {"\xE4\xB8\xAD", "LQ=="},              // U+4E2D: only the low byte 0x2D
      {"\xF0\x9F\x98\x80", "PQA="},          // U+1F600: two units D83D DE00 -> 3D 00
      {"\xE4\xB8\xAD\xE6\x96\x87:x", "LYc6eA=="},  // U+4E2D U+6587 ":" "x"
  };
  for (const Case& c : cases) EXPECT_EQ(Base64Encode(c.text), c.encoded) << c.text;
}

TEST(Base64Encode, LongTextHasNoLineBreaks) {
  const std::string text(100, 'x');
  const std::string encoded = Base64Encode(text);
  EXPECT_EQ(encoded.size(), 136u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(encoded.substr(132), "eA==");
}

}  // namespace
}  // namespace lf
