// lf-szdd-file IN OUT: compresses a file to SZDD (the form the system's LZ library
// expands), keeping the last letter of IN's extension in the header. Built for the build
// machine and run while building, to embed a compressed program in another.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/szdd.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lf-szdd-file IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lf-szdd-file: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string data{std::istreambuf_iterator<char>(in), {}};
  std::string name = argv[1];
  if (const auto cut = name.find_last_of("/\\"); cut != std::string::npos) name.erase(0, cut + 1);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << lf::SzddCompress(data, lf::SzddKeptLetter(name));
  out.close();
  if (!out) {
    std::fprintf(stderr, "lf-szdd-file: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
