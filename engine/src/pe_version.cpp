#include "engine/pe_version.h"

#include <array>
#include <cstring>
#include <vector>

namespace lf {

namespace {

std::uint16_t U16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::size_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;

// VS_VERSIONINFO: wLength, wValueLength, wType, the key "VS_VERSION_INFO" in UTF-16
// with its terminator, padding to 32 bits, then VS_FIXEDFILEINFO (13 DWORDs).
constexpr std::size_t kKeyOffset = 6;
constexpr std::u16string_view kVersionKey = u"VS_VERSION_INFO";
constexpr std::size_t kFixedInfoOffset = (kKeyOffset + (kVersionKey.size() + 1) * 2 + 3) & ~std::size_t{3};
constexpr std::size_t kFixedInfoSize = 13 * 4;
constexpr std::size_t kVersionBlockNeeded = kFixedInfoOffset + kFixedInfoSize;

struct Section {
  std::uint64_t virtualAddress = 0;
  std::uint64_t rawSize = 0;
  std::uint64_t rawPointer = 0;
};

class PeImage {
 public:
  explicit PeImage(const ByteSource& source) : source_(source) {}

  bool ReadHeaders();
  std::optional<platform::FixedFileVersion> ReadVersion() const;

 private:
  // Reads `size` bytes at a relative virtual address that lies, whole, in the raw data
  // of one section.
  bool ReadRva(std::uint64_t rva, void* buffer, std::size_t size) const;
  // The offset field of a resource directory's entry: of the entry with this id, or of
  // the first entry when `id` is empty.
  std::optional<std::uint32_t> FindEntry(std::uint64_t directoryRva, std::optional<std::uint32_t> id) const;

  const ByteSource& source_;
  std::vector<Section> sections_;
  std::uint64_t resourceRva_ = 0;
};

bool PeImage::ReadHeaders() {
  std::array<unsigned char, 64> dos{};
  if (!source_.ReadAt(0, dos.data(), dos.size()) || dos[0] != 'M' || dos[1] != 'Z') return false;
  const std::uint64_t peOffset = U32(&dos[0x3C]);

  // Signature and file header.
  std::array<unsigned char, 24> pe{};
  if (!source_.ReadAt(peOffset, pe.data(), pe.size()) || std::memcmp(pe.data(), "PE\0\0", 4) != 0) {
    return false;
  }
  const std::size_t sectionCount = U16(&pe[6]);
  const std::size_t optionalSize = U16(&pe[20]);
  const std::uint64_t optionalOffset = peOffset + pe.size();

  unsigned char magicBytes[2];
  if (!source_.ReadAt(optionalOffset, magicBytes, 2)) return false;
  std::size_t countOffset = 0;  // of NumberOfRvaAndSizes; the data directories follow it
  switch (U16(magicBytes)) {
    case kPe32Magic: countOffset = 92; break;
    case kPe32PlusMagic: countOffset = 108; break;
    default: return false;
  }
  const std::size_t directoryOffset = countOffset + 4 + kResourceDirectoryIndex * 8;
  if (directoryOffset + 8 > optionalSize) return false;
  unsigned char count[4];
  unsigned char directory[8];
  if (!source_.ReadAt(optionalOffset + countOffset, count, 4) || U32(count) <= kResourceDirectoryIndex ||
      !source_.ReadAt(optionalOffset + directoryOffset, directory, 8)) {
    return false;
  }
  resourceRva_ = U32(directory);
  if (resourceRva_ == 0 || U32(directory + 4) == 0) return false;

  // A damaged count must not cost a large buffer: the table's last byte comes first.
  const std::uint64_t tableOffset = optionalOffset + optionalSize;
  unsigned char last;
  if (sectionCount == 0 || !source_.ReadAt(tableOffset + sectionCount * 40 - 1, &last, 1)) return false;
  std::vector<unsigned char> table(sectionCount * 40);
  if (!source_.ReadAt(tableOffset, table.data(), table.size())) return false;
  sections_.resize(sectionCount);
  for (std::size_t i = 0; i < sectionCount; ++i) {
    const unsigned char* s = &table[i * 40];
    sections_[i] = Section{U32(s + 12), U32(s + 16), U32(s + 20)};
  }
  return true;
}

bool PeImage::ReadRva(std::uint64_t rva, void* buffer, std::size_t size) const {
  for (const Section& s : sections_) {
    if (rva >= s.virtualAddress && rva - s.virtualAddress <= s.rawSize &&
        size <= s.rawSize - (rva - s.virtualAddress)) {
      return source_.ReadAt(s.rawPointer + (rva - s.virtualAddress), buffer, size);
    }
  }
  return false;
}

std::optional<std::uint32_t> PeImage::FindEntry(std::uint64_t directoryRva,
                                                std::optional<std::uint32_t> id) const {
  // IMAGE_RESOURCE_DIRECTORY: 16 bytes ending in the counts of named and id entries;
  // the 8-byte entries (name or id, offset) follow, named ones first.
  unsigned char header[16];
  if (!ReadRva(directoryRva, header, sizeof header)) return std::nullopt;
  const std::size_t entryCount = std::size_t{U16(header + 12)} + U16(header + 14);
  if (entryCount == 0) return std::nullopt;
  if (!id) {
    unsigned char entry[8];
    if (!ReadRva(directoryRva + 16, entry, sizeof entry)) return std::nullopt;
    return U32(entry + 4);
  }
  unsigned char last;
  if (!ReadRva(directoryRva + 16 + entryCount * 8 - 1, &last, 1)) return std::nullopt;
  std::vector<unsigned char> entries(entryCount * 8);
  if (!ReadRva(directoryRva + 16, entries.data(), entries.size())) return std::nullopt;
  for (std::size_t i = 0; i < entryCount; ++i) {
    if (U32(&entries[i * 8]) == *id) return U32(&entries[i * 8 + 4]);
  }
  return std::nullopt;
}

std::optional<platform::FixedFileVersion> PeImage::ReadVersion() const {
  // Three levels: type, name, language; the first two lead to directories, the last
  // to a data entry. Offsets inside the tree count from the start of the resources.
  const auto type = FindEntry(resourceRva_, kRtVersion);
  if (!type || (*type & kHighBit) == 0) return std::nullopt;
  const auto name = FindEntry(resourceRva_ + (*type & ~kHighBit), std::nullopt);
  if (!name || (*name & kHighBit) == 0) return std::nullopt;
  const auto language = FindEntry(resourceRva_ + (*name & ~kHighBit), std::nullopt);
  if (!language || (*language & kHighBit) != 0) return std::nullopt;

  // IMAGE_RESOURCE_DATA_ENTRY: the data's own relative virtual address and its size.
  unsigned char dataEntry[8];
  if (!ReadRva(resourceRva_ + *language, dataEntry, sizeof dataEntry)) return std::nullopt;
  if (U32(dataEntry + 4) < kVersionBlockNeeded) return std::nullopt;

  std::array<unsigned char, kVersionBlockNeeded> block{};
  if (!ReadRva(U32(dataEntry), block.data(), block.size())) return std::nullopt;
  for (std::size_t i = 0; i <= kVersionKey.size(); ++i) {
    const char16_t expected = i < kVersionKey.size() ? kVersionKey[i] : u'\0';
    if (U16(&block[kKeyOffset + i * 2]) != expected) return std::nullopt;
  }
  const unsigned char* fixed = &block[kFixedInfoOffset];
  if (U32(fixed) != kFixedInfoSignature) return std::nullopt;
  return platform::FixedFileVersion{U32(fixed + 8), U32(fixed + 12)};
}

}  // namespace

bool MemoryByteSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
  if (size != 0) std::memcpy(buffer, bytes_.data() + offset, size);
  return true;
}

std::optional<platform::FixedFileVersion> ParsePeFileVersion(const ByteSource& source) {
  PeImage image(source);
  if (!image.ReadHeaders()) return std::nullopt;
  return image.ReadVersion();
}

std::optional<platform::FixedFileVersion> ParsePeFileVersion(std::string_view bytes) {
  return ParsePeFileVersion(MemoryByteSource(bytes));
}

}  // namespace lf
