#pragma once
// UTF-8 as the shell reads it: strict (no overlong forms, no surrogates,
// nothing above U+10FFFF), one validator for every text that crosses a
// boundary (launch messages, addresses).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace bramolet::platform {

// Length of the valid UTF-8 sequence that starts at `text[i]`, 0 when none does.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// The code point of one valid sequence, as utf8_sequence_length measured it.
[[nodiscard]] char32_t utf8_code_point(std::string_view sequence);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Each byte that starts no valid sequence becomes U+FFFD, as a browser's
// decoder makes it.
[[nodiscard]] std::string replace_invalid_utf8(std::string_view text);

// A path from UTF-8 text, whatever the platform's narrow encoding.
[[nodiscard]] std::filesystem::path path_from_utf8(std::string_view text);
[[nodiscard]] std::string utf8_of(const std::filesystem::path &path);

} // namespace bramolet::platform
