// File checksums the update control file announces for each file. `UseCRC32` picks
// which one the engine compares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lf {

// The running-sum CRC: each step's table value is added to the state instead of
// replacing it, so the result differs from the published CRC-32 (for "abc" it is
// 0x6C8D9D41). Control files carry this value, so it must be computed this way.
// A missing or unreadable file gives the value of an empty file: 0.
std::int32_t FileCRC32(const std::string& path);

// The sum of all bytes (unsigned) started from -1, modulo 2^32. A missing or
// unreadable file gives -1.
std::int32_t FileByteSum(const std::string& path);

// The steps over bytes already in memory. Start from kChecksumStart; the CRC result
// is the complement of the final state, the byte sum result is the state itself.
constexpr std::uint32_t kChecksumStart = 0xFFFFFFFFu;
std::uint32_t Crc32Step(std::uint32_t state, const unsigned char* data, std::size_t size);
std::uint32_t ByteSumStep(std::uint32_t state, const unsigned char* data, std::size_t size);

}  // namespace lf
