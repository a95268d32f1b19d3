#pragma once
// A domain name made ASCII the way browsers do (UTS #46, non-transitional
// first), lower-cased. Backends may use the system's own IDNA.

#include <optional>
#include <string>

namespace bramolet::platform {

[[nodiscard]] std::optional<std::string> domain_to_ascii(const std::string &domain);

} // namespace bramolet::platform
