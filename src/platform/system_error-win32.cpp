// GetLastError and the system's own message for it.

#include "platform/system_error.hpp"
#include "platform/win32/win32.hpp"

namespace bramolet::platform {

// Builds "what: message" from a Windows error code, which `system_error_text` reads from the
// calling thread's last error.
std::string win32::error_text(std::string_view what, DWORD error, HMODULE messages) {
    const DWORD from = FORMAT_MESSAGE_FROM_SYSTEM | (messages ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own block in `buffer`, hence the
    // cast and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments
    // are given.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | from | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          messages, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring_view message(buffer ? buffer : L"", buffer ? length : 0);
    // The system's messages end with a line break.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.remove_suffix(1);
    std::string text = win32::utf8_of_wide(message);
    if (buffer) ::LocalFree(buffer);
    // A code without a message still gives something to search for: 12345 becomes "error 12345".
    if (text.empty()) text = "error " + std::to_string(error);
    return std::string(what) + ": " + text;
}

std::string system_error_text(std::string_view what) {
    return win32::error_text(what, ::GetLastError());
}

} // namespace bramolet::platform
