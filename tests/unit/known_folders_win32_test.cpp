// The user's folders on Windows, against what the system tells every
// program in its environment.

#include "platform/app.hpp"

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

} // namespace
} // namespace bramolet::platform
