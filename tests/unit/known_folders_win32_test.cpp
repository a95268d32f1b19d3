// The user's folders on Windows, against what the system tells every
// program in its environment.

#include "platform/app.hpp"
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;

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
