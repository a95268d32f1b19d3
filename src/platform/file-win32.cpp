// Atomic replacement of a file on Windows: a reader (or a crash) sees either
// the old content or the new, never a mix.

#include "platform/downloads.hpp"
#include "platform/file.hpp"
#include "platform/system_error.hpp"
#include "platform/win32/win32.hpp"

#include <climits>
#include <random>

namespace bramolet::platform {

namespace {

// 16 random hex digits.
std::wstring random_name() {
    std::random_device random; // rand_s: the system's generator
    const std::uint64_t value = (std::uint64_t{random()} << 32) | random();
    static constexpr char digits[] = "0123456789abcdef";
    std::wstring name;
    for (int shift = 60; shift >= 0; shift -= 4)
        name += static_cast<wchar_t>(digits[(value >> shift) & 0xF]);
    return name;
}

// A name nobody could guess beside `path`: its name, then 16 random hex digits.
std::filesystem::path temporary_beside(const std::filesystem::path &path) {
    return path.native() + L"." + random_name();
}

Result<void> write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > INT_MAX ? DWORD{INT_MAX} : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return fail(system_error_text("WriteFile"));
        bytes.remove_prefix(written);
    }
    return {};
}

// Writes and flushes the temporary file, then closes it.
Result<void> fill(win32::Handle file, std::string_view bytes) {
    auto written = write_all(file.get(), bytes);
    if (written && !::FlushFileBuffers(file.get())) written = fail(system_error_text("FlushFileBuffers"));
    if (!::CloseHandle(file.release()) && written) written = fail(system_error_text("CloseHandle"));
    return written;
}

} // namespace

// Windows has no execute bit: a program file needs no other access than a
// document, so both kinds of file are written the same way.
Result<void> write_file_atomically(const std::filesystem::path &path, std::string_view bytes, FileAccess) {
    const auto folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return fail("create " + utf8_of(folder) + ": " + error.message());
    }
    std::filesystem::path temporary;
    win32::Handle file;
    // CREATE_NEW: never a file that someone else made under that name.
    for (int attempt = 0; attempt < 8 && !file; ++attempt) {
        temporary = temporary_beside(path);
        file = win32::own(
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!file) return fail(system_error_text("CreateFileW " + utf8_of(temporary)));
    if (auto filled = fill(std::move(file), bytes); !filled) {
        ::DeleteFileW(temporary.c_str());
        return filled;
    }
    if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const auto error = system_error_text("MoveFileExW " + utf8_of(path));
        ::DeleteFileW(temporary.c_str());
        return fail(error);
    }
    return {};
}

// Not yet: the write closes its temporary file before the move, so a clean-up
// could not tell a write cut short from one under way in another instance.
void remove_stale_temporaries(const std::filesystem::path &) {}

Result<std::filesystem::path> make_private_temporary_folder() {
    // The user's temporary folder (TMP, TEMP, or the profile's own) is the
    // user's alone already, and a folder made there inherits that.
    std::wstring base(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(base.size()), base.data());
    if (length == 0 || length > base.size()) return fail(system_error_text("GetTempPathW"));
    base.resize(length);
    // CreateDirectoryW fails on a name that exists: the folder is this call's own.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::filesystem::path folder = std::filesystem::path(base) / (L"bramolet-" + random_name());
        if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return fail(system_error_text("CreateDirectoryW"));
    }
    return fail("CreateDirectoryW: no new name found");
}

} // namespace bramolet::platform
