// Placeholder until the libcurl transport is written.
#include "engine/platform.h"

namespace lf::platform {

std::unique_ptr<InternetSession> OpenInternetSession(const SessionOptions&) {
  SetLastError(kErrorCannotConnect);
  return nullptr;
}

}  // namespace lf::platform
