// GetLastError and the system's own message for it.

#include "platform/system_error.hpp"
#include "platform/win32/win32.hpp"

namespace bramolet::platform {

std::string system_error_text(std::string_view what) {
    const DWORD error = ::GetLastError();
    wchar_t *buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring_view message(buffer ? buffer : L"", length);
    // The system's messages end with a line break.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.remove_suffix(1);
    std::string text = win32::utf8_of_wide(message);
    if (buffer) ::LocalFree(buffer);
    if (text.empty()) text = "error " + std::to_string(error);
    return std::string(what) + ": " + text;
}

} // namespace bramolet::platform
