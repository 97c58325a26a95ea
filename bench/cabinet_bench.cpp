// ExtractCabinet on its own, for comparison with cabextract on the same cabinet:
//   cabinet_bench CABINET TARGET-FOLDER   (prints the seconds one extraction took)
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/cabinet.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cabinet_bench CABINET TARGET-FOLDER\n");
    return 3;
  }
  std::string target = argv[2];
  if (!target.empty() && target.back() != '/') target += '/';
  const auto start = std::chrono::steady_clock::now();
  const int result = lf::ExtractCabinet(argv[1], target);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f\n", seconds);
  return result == 0 ? 0 : 2;
}
