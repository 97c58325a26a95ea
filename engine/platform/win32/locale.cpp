// Regional settings on Windows.
#include <windows.h>

#include "common/text.h"
#include "engine/platform.h"

namespace lf::platform {

std::string UserShortDateFormat() {
  wchar_t buf[80];
  const int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buf, 80);
  // The count includes the terminating zero, so n - 1 is the text; a failed call (0) or an empty
  // answer gives the fallback pattern.
  return n > 1 ? Narrow(std::wstring_view(buf, static_cast<std::size_t>(n - 1))) : std::string("dd/MM/yyyy");
}

}  // namespace lf::platform
