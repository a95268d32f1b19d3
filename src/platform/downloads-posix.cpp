// Exclusive creation of a download's files on POSIX systems.

#include "platform/downloads.hpp"
#include "platform/system_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace bramolet::platform {

Result<bool> create_exclusive(const std::filesystem::path &path) {
    // O_EXCL also refuses a dangling symbolic link: nothing is ever written
    // through a name that someone else made.
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        return fail(system_error_text(path.string()));
    }
    ::close(fd);
    return true;
}

Result<std::filesystem::path> create_private_folder(const std::filesystem::path &parent) {
    // mkdtemp makes the folder 0700 under a name nobody could guess.
    std::string name = (parent / ".telechargement-XXXXXX").string();
    if (!::mkdtemp(name.data())) return fail(system_error_text(parent.string()));
    return std::filesystem::path(name);
}

Result<void> move_without_replacing(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return fail(system_error_text(to.string()));
    // A file system without the flag: a second name made exclusively, then
    // the first one dropped.
    if (::link(from.c_str(), to.c_str()) != 0) return fail(system_error_text(to.string()));
    (void)::unlink(from.c_str());
    return {};
}

} // namespace bramolet::platform
