// Exclusive creation of a download's files on Windows.

#include "platform/downloads.hpp"

#include <windows.h>

namespace bramolet::platform {

Result<bool> create_exclusive(const std::filesystem::path &path) {
    // CREATE_NEW fails on any existing name, a link included.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
        return fail(utf8_of(path) + ": error " + std::to_string(error));
    }
    ::CloseHandle(file);
    return true;
}

} // namespace bramolet::platform
