#pragma once
// UTF-8 of a wide text, for the small stand-in programs of the Windows tests,
// which link nothing of the program's own.

#include <windows.h>

#include <string>

namespace bramolet::support {

inline std::string utf8_of(const std::wstring &text) {
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

} // namespace bramolet::support
