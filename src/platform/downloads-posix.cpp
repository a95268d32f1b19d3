// Exclusive creation of a download's files on POSIX systems.

#include "platform/downloads.hpp"
#include "platform/system_error.hpp"

#include <cerrno>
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

} // namespace bramolet::platform
