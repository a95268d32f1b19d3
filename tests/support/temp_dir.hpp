#pragma once
// The one temporary folder of the tests: private, short (socket paths are
// limited to 107 bytes, so on POSIX systems it lives right under /tmp),
// removed at the end.

#include <filesystem>
#include <system_error>

// A new, empty folder that only this user may enter (temp_dir-posix.cpp,
// temp_dir-win32.cpp); the test ends at once when none can be made.
std::filesystem::path make_private_temp_dir();

class TempDir {
public:
    TempDir() : path_(make_private_temp_dir()) {}
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};
