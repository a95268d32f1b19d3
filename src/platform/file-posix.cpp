// Atomic replacement of a file on POSIX systems: a reader (or a crash) sees
// either the old content or the new, never a mix.

#include "platform/file.hpp"
#include "platform/system_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bramolet::platform {

namespace {

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(system_error_text("write"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Writes and flushes the temporary file, then closes it.
Result<void> fill(int fd, std::string_view bytes) {
    auto written = write_all(fd, bytes);
    if (written && ::fsync(fd) != 0) written = fail(system_error_text("fsync"));
    if (::close(fd) != 0 && written) written = fail(system_error_text("close"));
    return written;
}

} // namespace

Result<void> write_file_atomically(const std::filesystem::path &path, std::string_view bytes, FileAccess access) {
    const auto folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return fail("create " + folder.string() + ": " + error.message());
    }
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail(system_error_text("mkostemp"));
    // mkostemp leaves the file to its owner alone; a program must be runnable by everyone.
    if (access == FileAccess::program && ::fchmod(fd, 0755) != 0) {
        const auto error = system_error_text("fchmod");
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(error);
    }
    if (auto filled = fill(fd, bytes); !filled) {
        ::unlink(temporary.c_str());
        return filled;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const auto error = system_error_text("rename");
        ::unlink(temporary.c_str());
        return fail(error);
    }
    // The new name itself reaches the disk with its folder.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Result<std::filesystem::path> make_private_temporary_folder() {
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return fail("temporary folder: " + error.message());
    // mkdtemp makes the folder itself, for its owner alone (0700).
    std::string path = (base / "bramolet-XXXXXX").string();
    if (!::mkdtemp(path.data())) return fail(system_error_text("mkdtemp"));
    return std::filesystem::path(path);
}

} // namespace bramolet::platform
