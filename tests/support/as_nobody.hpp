#pragma once
// What a function answers when it runs as "nobody". Root may read and write
// anywhere, so a test of what a user may not do, run as root, runs it in a
// child that gave its rights up (POSIX only).

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace bramolet::support {

inline constexpr uid_t nobody = 65534;

// The text that `run` returns in a child that became nobody; nullopt when
// the child could not become nobody or did not end well.
[[nodiscard]] std::optional<std::string> as_nobody(const std::function<std::string()> &run);

} // namespace bramolet::support
