#pragma once
// The URL Standard's host parser.

#include <optional>
#include <string>
#include <string_view>

namespace bramolet::platform {

// The serialised host, or nullopt for a host failure. `not_special`: the
// host of a scheme without a default port (an opaque host).
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input, bool not_special);

} // namespace bramolet::platform
