// FileCRC32 and FileByteSum over a large file, beside the same checksum loops over the
// file's bytes already in memory: how much reading the file costs, and that memory stays
// flat while a file is checksummed.
//
//   checksum_bench [FILE]   (default: a 256 MiB file of random bytes made in the temp folder)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/crc32.h"
#include "engine/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The median of five runs, in seconds.
double Median(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

std::string MakeFile() {
  const std::string path = lf::platform::TempPath() + "lf-checksum-bench.bin";
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block(1 << 16);
  for (int i = 0; i < 256 * 1024 * 1024 / static_cast<int>(block.size() * 8); ++i) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const bool made = argc < 2;
  const std::string path = made ? MakeFile() : argv[1];
  const double mib = static_cast<double>(*lf::platform::FileSize(path)) / (1024.0 * 1024.0);
  volatile std::int32_t sink = 0;

  lf::FileCRC32(path);  // warm the page cache
  const long rssBefore = PeakRssKiB();
  const double crcFile = Median([&] { sink = lf::FileCRC32(path); });
  const double sumFile = Median([&] { sink = lf::FileByteSum(path); });
  const long rssFiles = PeakRssKiB();

  const std::string bytes = *lf::platform::ReadWholeFile(path);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const double crcMemory = Median([&] { sink = static_cast<std::int32_t>(lf::Crc32Step(0xFFFFFFFFu, data, bytes.size())); });
  const double sumMemory = Median([&] { sink = static_cast<std::int32_t>(lf::ByteSumStep(0xFFFFFFFFu, data, bytes.size())); });
  (void)sink;

  std::printf("file: %.0f MiB%s\n", mib, made ? " (random bytes)" : "");
  std::printf("%-12s %10s %10s %8s\n", "", "file MB/s", "mem MB/s", "cost");
  std::printf("%-12s %10.0f %10.0f %7.1f%%\n", "FileCRC32", mib / crcFile, mib / crcMemory,
              (crcFile / crcMemory - 1) * 100);
  std::printf("%-12s %10.0f %10.0f %7.1f%%\n", "FileByteSum", mib / sumFile, mib / sumMemory,
              (sumFile / sumMemory - 1) * 100);
  std::printf("peak memory: %ld KiB before, %ld KiB after checksumming the file (MB = MiB here)\n", rssBefore,
              rssFiles);
  if (made) std::remove(path.c_str());
  return 0;
}
