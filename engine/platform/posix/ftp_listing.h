// Reading an FTP server's LIST answer: the Unix "ls -l" form most servers use and the
// MS-DOS form of Windows servers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lf::platform {

// The size of the entry called `name` (compared exactly) in a LIST answer; nothing when
// it is not listed or its line gives no size.
std::optional<std::uint64_t> ListedSize(std::string_view listing, std::string_view name);

}  // namespace lf::platform
