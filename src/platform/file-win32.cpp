// Atomic replacement of a file on Windows: a reader (or a crash) sees either
// the old content or the new, never a mix.

#include "platform/downloads.hpp"
#include "platform/file.hpp"
#include "platform/system_error.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/win32.hpp"
#include <cwchar>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <random>
#include <string_view>
#include <vector>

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

// Whether `name` is what temporary_beside gives for a file named `target`.
bool temporary_name_of(std::wstring_view name, std::wstring_view target) {
    if (name.size() != target.size() + 17 || !name.starts_with(target) || name[target.size()] != L'.') return false;
    return std::ranges::all_of(name.substr(target.size() + 1),
                               [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

// Renames the open `file` to `path`, replacing what is there: through the
// handle, which the write keeps to the end.
bool rename_open_file(HANDLE file, const std::filesystem::path &path) {
    const std::wstring &name = path.native();
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    return ::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

bool delete_open_file(HANDLE file) {
    FILE_DISPOSITION_INFO info{TRUE};
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info);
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

// A new temporary file beside `path`, named in `name`; none when the system
// refuses it (its last error says why). CREATE_NEW: never a file that
// someone else made under that name. The handle is open from the file's
// first moment to its rename and shares no right to delete it: a clean-up of
// stale temporaries (another instance starting) cannot open it while the
// write lives.
win32::Handle create_temporary_beside(const std::filesystem::path &path, std::filesystem::path &name) {
    win32::Handle file;
    for (int attempt = 0; attempt < 8 && !file; ++attempt) {
        name = temporary_beside(path);
        file = win32::own(::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return file;
}

// Writes and flushes the temporary file.
Result<void> fill(HANDLE file, std::string_view bytes) {
    auto written = write_all(file, bytes);
    if (written && !::FlushFileBuffers(file)) written = fail(system_error_text("FlushFileBuffers"));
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
    win32::Handle file = create_temporary_beside(path, temporary);
    if (!file) return fail(system_error_text("CreateFileW " + utf8_of(temporary)));
    auto written = fill(file.get(), bytes);
    if (written && !rename_open_file(file.get(), path))
        written = fail(system_error_text("SetFileInformationByHandle " + utf8_of(path)));
    // Deleted as the handle closes (or, failing that, by the next clean-up).
    if (!written) {
        delete_open_file(file.get());
        return written;
    }
    if (!::CloseHandle(file.release())) return fail(system_error_text("CloseHandle"));
    return {};
}

// The folders it is called on (the user's application data) are the user's
// own already: no owner to compare, unlike on POSIX.
void remove_stale_temporaries(const std::filesystem::path &path) {
    const std::wstring target = path.filename().native();
    if (target.empty()) return;
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(L".") : path.parent_path();
    WIN32_FIND_DATAW found{};
    const HANDLE listing = ::FindFirstFileExW((folder / (target + L".*")).c_str(), FindExInfoBasic, &found,
                                              FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> names;
    do {
        // Folders and links of that name are not a dead write's file.
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            temporary_name_of(found.cFileName, target))
            names.emplace_back(found.cFileName);
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);

    for (const std::wstring &name : names) {
        // A write under way keeps its file open and shares no right to
        // delete it: this open fails and the file stays.
        const auto file = win32::own(::CreateFileW((folder / name).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) continue;
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileInformationByHandle(file.get(), &info) &&
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            delete_open_file(file.get());
    }
}

Result<void> check_rename_over_allowed(const std::filesystem::path &path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(system_error_text("GetFileAttributesW " + utf8_of(path)));
    // A read-only file is never renamed over, whatever its folder allows.
    if (attributes & FILE_ATTRIBUTE_READONLY) return fail(utf8_of(path) + ": read-only");
    // Renaming over a file takes the right to delete it (its own, or its
    // folder's right to delete what it holds). A running program's file
    // shares that right: it can be renamed, and so replaced.
    const auto file =
        win32::own(::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return fail(system_error_text("CreateFileW " + utf8_of(path)));
    return {};
}

Result<void> try_replacement_beside(const std::filesystem::path &path) {
    const std::string folder = utf8_of(path.parent_path());
    // Made as an atomic write makes its own: the clean-up of stale
    // temporaries takes what a killed check would leave.
    std::filesystem::path first_name;
    std::filesystem::path second_name;
    win32::Handle first = create_temporary_beside(path, first_name);
    if (!first) return fail(folder + " cannot be written: " + system_error_text("CreateFileW"));
    win32::Handle second = create_temporary_beside(path, second_name);
    if (!second) {
        const std::string error = system_error_text("CreateFileW");
        delete_open_file(first.get());
        return fail(folder + " cannot be written: " + error);
    }
    // A file still open is not renamed over: the second is closed first.
    second.reset();
    const bool renamed = rename_open_file(first.get(), second_name);
    const std::string error = renamed ? std::string() : system_error_text("SetFileInformationByHandle");
    delete_open_file(first.get());
    if (!renamed) {
        (void)::DeleteFileW(second_name.c_str());
        return fail(folder + ": " + error);
    }
    return {};
}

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

namespace {

using win32::Handle;

// Names of no document: the device namespace ("\\.\COM1", "\\.\pipe\x"), and
// pipes and mailslots however they are written ("\\?\pipe\x",
// "\\?\UNC\host\pipe\x", "\\host\pipe\x"). Opening one would connect to it,
// so they are refused before any open.
bool names_no_document(std::wstring path) {
    for (wchar_t &c : path) {
        if (c == L'/') c = L'\\';
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    const auto special = [](std::wstring_view rest) {
        return rest.starts_with(L"pipe\\") || rest.starts_with(L"mailslot\\") ||
               rest.starts_with(L"globalroot\\device\\namedpipe\\") ||
               rest.starts_with(L"globalroot\\device\\mailslot\\");
    };
    const std::wstring_view text(path);
    if (text.starts_with(L"\\\\.\\")) return true;
    std::wstring_view server; // "host\share\…" of a network path
    if (text.starts_with(L"\\\\?\\unc\\"))
        server = text.substr(8);
    else if (text.starts_with(L"\\\\?\\"))
        return special(text.substr(4));
    else if (text.starts_with(L"\\\\"))
        server = text.substr(2);
    else
        return false;
    const auto share = server.find(L'\\');
    return share != std::wstring_view::npos && special(server.substr(share + 1));
}

// A path of MAX_PATH characters or more in its long form ("\\?\C:\…",
// "\\?\UNC\host\share\…"), which the system takes whatever its long-path
// setting; made whole first, as that form is taken literally.
std::wstring long_form(const std::wstring &path) {
    if (path.size() < MAX_PATH || path.starts_with(L"\\\\?\\")) return path;
    std::wstring full(::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    if (full.empty()) return path;
    full.resize(::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':') return L"\\\\?\\" + full;
    return path;
}

// Opens for `access` with every sharing right, links followed; a folder too
// (FILE_FLAG_BACKUP_SEMANTICS), so that its information can be read.
Handle open_shared(const std::wstring &path, DWORD access, DWORD options) {
    if (path.empty() || names_no_document(path)) return {};
    return win32::own(::CreateFileW(long_form(path).c_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    options, nullptr));
}

std::optional<FileInfo> info_of(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return std::nullopt;
    const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A console, a printer port or a pipe is not FILE_TYPE_DISK.
    const bool regular = !directory && ::GetFileType(file) == FILE_TYPE_DISK;
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return FileInfo{size, directory, regular};
}

} // namespace

std::optional<FileInfo> file_info(const std::string &path) {
    // Reading the attributes needs no right on the content.
    const auto file = open_shared(win32::wide_of_utf8(path), FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    if (!file) return std::nullopt;
    return info_of(file.get());
}

// Large pages need a privilege that a user's program does not hold.
void hint_large_buffer(char *, std::size_t) {}

std::optional<FileReader> FileReader::open(const std::string &path) {
    // Other programs keep every right on the file while it is read: one that
    // holds it open for writing does not stop the reading.
    auto file = open_shared(win32::wide_of_utf8(path), GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file) return std::nullopt;
    const auto info = info_of(file.get());
    if (!info || !info->regular) return std::nullopt;
    return FileReader(NativeFile(reinterpret_cast<std::intptr_t>(file.release())), info->size, path);
}

void FileReader::NativeFileTraits::release(std::intptr_t file) {
    ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

std::optional<std::size_t> FileReader::read(char *buffer, std::size_t room) {
    const DWORD chunk = room > INT_MAX ? DWORD{INT_MAX} : static_cast<DWORD>(room);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file_.get()), buffer, chunk, &got, nullptr)) return std::nullopt;
    return got;
}

// Exclusive creation and renaming, for downloads.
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
