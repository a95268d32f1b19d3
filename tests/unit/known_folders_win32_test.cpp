// The user's folders on Windows, against what the system tells every
// program in its environment.

#include "platform/app.hpp"
#include "platform/process.hpp"
#include "platform/win32/win32.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;

// Under wine the Downloads folder is the profile's own "Downloads", as on a
// fresh Windows profile; a user's redirected one (another drive, OneDrive)
// is on docs/windows-check.md.
TEST(KnownFolders, TheDataFolderIsTheIdentifierInRoamingAppDataAndDownloadsIsTheUsers) {
    const auto paths = resolve_paths("fr.bramolet.windows");
    ASSERT_TRUE(paths.has_value()) << paths.error().text;
    const wchar_t *roaming = ::_wgetenv(L"APPDATA");
    const wchar_t *profile = ::_wgetenv(L"USERPROFILE");
    ASSERT_TRUE(roaming && profile);
    EXPECT_EQ(paths->data_dir, fs::path(roaming) / L"fr.bramolet.windows");
    EXPECT_EQ(paths->download_dir, fs::path(profile) / L"Downloads");
    EXPECT_TRUE(fs::is_directory(paths->download_dir));
}

// A Downloads folder moved to a drive that is gone (or a share that is
// offline) stops no start: the program starts without it, a download asks
// for it again, and it is there once the drive is back.
TEST(KnownFolders, ADownloadsFolderOnAMissingDriveStopsNoStartAndComesBackWithTheDrive) {
    constexpr const wchar_t *shell_folders =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    constexpr const wchar_t *downloads = L"{374DE290-123F-4565-9164-39C4925E467B}";
    wchar_t before[MAX_PATH] = {};
    DWORD size = sizeof before;
    const bool had =
        ::RegGetValueW(HKEY_CURRENT_USER, shell_folders, downloads, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                       nullptr, before, &size) == ERROR_SUCCESS;
    const std::wstring gone = L"Q:\\Téléchargements";
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, shell_folders, downloads, REG_EXPAND_SZ, gone.c_str(),
                                static_cast<DWORD>((gone.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const auto paths = resolve_paths("fr.bramolet.windows");
    const auto while_gone = current_download_folder();
    if (had)
        ::RegSetKeyValueW(HKEY_CURRENT_USER, shell_folders, downloads, REG_EXPAND_SZ, before,
                          static_cast<DWORD>((std::wcslen(before) + 1) * sizeof(wchar_t)));
    else
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, shell_folders, downloads);
    ASSERT_TRUE(paths.has_value()) << paths.error().text;
    EXPECT_TRUE(paths->download_dir.empty()) << paths->download_dir;
    EXPECT_FALSE(paths->data_dir.empty());
    EXPECT_TRUE(while_gone.empty()) << while_gone;
    const wchar_t *profile = ::_wgetenv(L"USERPROFILE");
    ASSERT_TRUE(profile);
    EXPECT_EQ(current_download_folder(), fs::path(profile) / L"Downloads");
}

// The system's own programs are started from the system's folder, as the
// environment names it (windir), never by a bare name that the program's
// own folder would answer first.
TEST(KnownFolders, ASystemProgramIsTheFileInTheSystemsFolder) {
    const wchar_t *windows = ::_wgetenv(L"windir");
    ASSERT_TRUE(windows);
    const fs::path msiexec = system_program("msiexec.exe");
    EXPECT_TRUE(msiexec.is_absolute()) << msiexec;
    EXPECT_TRUE(fs::equivalent(msiexec.parent_path(), fs::path(windows) / L"system32")) << msiexec;
    EXPECT_TRUE(fs::exists(msiexec)) << msiexec;
}

} // namespace
} // namespace bramolet::platform
