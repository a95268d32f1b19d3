// Exclusive creation of a download's files on Windows.

#include "platform/downloads.hpp"

#include <windows.h>

#include <cwchar>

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

Result<std::filesystem::path> create_private_folder(const std::filesystem::path &parent) {
    // A name nobody else holds; the folder takes the user's own rights from
    // the download folder.
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[16];
        ::swprintf(suffix, 16, L"%08lx",
                   static_cast<unsigned long>(::GetTickCount() ^ (::GetCurrentProcessId() << 8) ^
                                              static_cast<DWORD>(attempt * 2654435761u)));
        const std::filesystem::path folder = parent / (std::wstring(L".telechargement-") + suffix);
        if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return fail(utf8_of(parent) + ": error " + std::to_string(::GetLastError()));
}

Result<void> move_without_replacing(const std::filesystem::path &from, const std::filesystem::path &to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name.
    if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return {};
    return fail(utf8_of(to) + ": error " + std::to_string(::GetLastError()));
}

} // namespace bramolet::platform
