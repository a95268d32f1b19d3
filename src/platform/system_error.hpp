#pragma once
// The text of the last system call's failure, after what was being done:
// "rename: No such file or directory". Read it right after the failing call.

#include <string>
#include <string_view>

namespace bramolet::platform {

[[nodiscard]] std::string system_error_text(std::string_view what);

} // namespace bramolet::platform
