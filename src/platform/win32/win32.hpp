#pragma once
// What every Win32 file of the shell shares: an owned kernel HANDLE and the
// conversions between the system's UTF-16 and the shell's UTF-8.

#include "platform/handle.hpp"

#include <windows.h>

#include <string>
#include <string_view>

namespace bramolet::platform::win32 {

// A kernel object (file, process, mutex), closed once. Win32 returns either
// INVALID_HANDLE_VALUE or null for "none", depending on the call: both mean empty.
struct HandleTraits {
    using type = HANDLE;
    static HANDLE empty() { return nullptr; }
    static void release(HANDLE handle) {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};
using Handle = UniqueHandle<HandleTraits>;

// INVALID_HANDLE_VALUE becomes the empty handle.
inline Handle own(HANDLE handle) {
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Strict conversions: text that is not valid UTF-8 (or UTF-16, an unpaired
// surrogate) gives nothing rather than a guess.
[[nodiscard]] std::wstring wide_of_utf8(std::string_view text);
[[nodiscard]] std::string utf8_of_wide(std::wstring_view text);

// "what: <the system's message for error>", the message looked up in
// `messages` first when given (a library with messages of its own, such as
// WinHTTP's), then in the system's table.
[[nodiscard]] std::string error_text(std::string_view what, DWORD error, HMODULE messages = nullptr);
// true when the conversion of non-empty `text` to UTF-8 is possible.
[[nodiscard]] bool is_valid_utf16(std::wstring_view text);

} // namespace bramolet::platform::win32
