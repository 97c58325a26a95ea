// StrToVersion on any text; VersionToStr and the version order on what it gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/version.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Two versions: the text before the first line break and the text after it.
  const std::size_t cut = input.find('\n');
  const lf::tfvi a = lf::StrToVersion(input.substr(0, cut));
  const lf::tfvi b = cut == std::string_view::npos ? a : lf::StrToVersion(input.substr(cut + 1));

  // The written form reads back as the same two words, whether or not it is a version.
  Check(lf::StrToVersion(lf::VersionToStr(a)) == a);
  Check(lf::StrToVersion(lf::VersionToStr(b)) == b);

  // The order is strict and total.
  Check(!lf::IsVersionNewer(a, a));
  const int relations = int{lf::IsVersionNewer(a, b)} + int{lf::IsVersionNewer(b, a)} + int{a == b};
  Check(relations == 1);
  return 0;
}
