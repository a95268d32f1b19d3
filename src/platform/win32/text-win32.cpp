// UTF-8 <-> UTF-16 with the system's converter, strict both ways.

#include "platform/win32/win32.hpp"

#include <climits>

namespace bramolet::platform::win32 {

// Invalid UTF-8 gives an empty string, the same as empty input. The first call measures and the
// second fills: the two bytes of "é" give a length of 1.
std::wstring wide_of_utf8(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

// Strict like its counterpart: a lone surrogate gives an empty string, not a replacement
// character.
std::string utf8_of_wide(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// Non-empty text that converts to nothing was refused. Text longer than INT_MAX units counts as
// invalid too.
bool is_valid_utf16(std::wstring_view text) {
    return text.empty() || !utf8_of_wide(text).empty();
}

} // namespace bramolet::platform::win32
