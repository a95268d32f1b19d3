// Atomic replacement of a file on POSIX systems: a reader (or a crash) sees
// either the old content or the new, never a mix.

#include "platform/fd-posix.hpp"
#include "platform/file.hpp"
#include "platform/handle.hpp"
#include "platform/system_error.hpp"
#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The temporary name of an atomic write of `target`: mkostemp's six letters
// and digits after the target's name and a dot.
bool temporary_name_of(std::string_view name, std::string_view target) {
    if (name.size() != target.size() + 7 || !name.starts_with(target) || name[target.size()] != '.') return false;
    return std::ranges::all_of(name.substr(target.size() + 1), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// A new temporary file beside `path`, locked for as long as this write lives:
// a clean-up of stale temporaries (another instance starting) takes only
// those it can lock, so it never takes this one once the lock is held. One
// it took between the creation and the lock is gone from the folder: then a
// new one.
Result<Fd> new_temporary(const std::filesystem::path &path, std::string &temporary) {
    for (int attempt = 0;; ++attempt) {
        temporary = path.string() + ".XXXXXX";
        Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
        if (!fd) return fail(system_error_text("mkostemp"));
        // Without locks (a file system that has none) nobody can take it either.
        if (::flock(fd.get(), LOCK_EX) != 0) return Result<Fd>(std::move(fd));
        struct stat info {};
        if (::fstat(fd.get(), &info) == 0 && info.st_nlink > 0) return Result<Fd>(std::move(fd));
        if (attempt == 3) return fail(temporary + ": removed as soon as it was made");
    }
}

} // namespace

namespace {

// The replaced program's owner where the system lets this user give it (a
// file of its own, a group it belongs to), and its permission bits (never
// set-user or set-group); 0755 for a new program.
Result<void> take_mode_and_owner(int fd, const std::filesystem::path &path) {
    struct stat old {};
    mode_t mode = 0755;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Another owner than this user: the new file stays this user's.
        }
        mode = old.st_mode & 0777;
    }
    if (::fchmod(fd, mode) != 0) return fail(system_error_text("fchmod"));
    return {};
}

} // namespace

Result<void> write_file_atomically(const std::filesystem::path &path, std::string_view bytes, FileAccess access) {
    const auto folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return fail("create " + folder.string() + ": " + error.message());
    }
    std::string temporary;
    auto fd = new_temporary(path, temporary);
    if (!fd) return std::unexpected(fd.error());
    // The lock goes with the descriptor, which stays open until the rename is done.
    const auto give_up = [&](std::string error) -> Result<void> {
        ::unlink(temporary.c_str());
        return fail(std::move(error));
    };
    // mkostemp leaves the file to its owner alone; a program keeps the owner
    // and the rights of the file it replaces.
    if (access == FileAccess::program) {
        if (auto taken = take_mode_and_owner(fd->get(), path); !taken) return give_up(taken.error().text);
    }
    if (auto written = write_all(fd->get(), bytes); !written) return give_up(written.error().text);
    if (::fsync(fd->get()) != 0) return give_up(system_error_text("fsync"));
    if (::rename(temporary.c_str(), path.c_str()) != 0) return give_up(system_error_text("rename"));
    fd->reset();
    // The new name itself reaches the disk with its folder.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

void remove_stale_temporaries(const std::filesystem::path &path) {
    const auto folder = path.parent_path();
    const std::string target = path.filename().string();
    if (target.empty()) return;
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return;
    DIR *listing = ::fdopendir(::dup(dir.get()));
    if (!listing) return;
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(listing))
        if (temporary_name_of(entry->d_name, target)) names.emplace_back(entry->d_name);
    ::closedir(listing);

    for (const std::string &name : names) {
        // O_NONBLOCK: a pipe of that name does not hold us up.
        Fd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file) continue;
        struct stat opened {};
        if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) continue;
        // A write under way holds its lock until its rename.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct stat named {};
        if (::fstatat(dir.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            ::unlinkat(dir.get(), name.c_str(), 0);
    }
}

namespace {

// The marks that keep a file as it is, even for its owner (chattr +i, +a),
// where its file system tells them; none where it does not.
int kept_marks(const std::filesystem::path &path, int open_flags) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | open_flags));
    int marks = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &marks) != 0) return 0;
    return marks & (FS_IMMUTABLE_FL | FS_APPEND_FL);
}

} // namespace

Result<void> check_rename_over_allowed(const std::filesystem::path &path) {
    const std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    struct stat file {};
    struct stat dir {};
    if (::lstat(path.c_str(), &file) != 0) return fail(system_error_text(path.string()));
    if (::stat(folder.c_str(), &dir) != 0) return fail(system_error_text(folder.string()));
    // A folder with the sticky bit (as /tmp) lets a user rename over its own
    // files only, unless the folder itself is that user's.
    const uid_t user = ::geteuid();
    if ((dir.st_mode & S_ISVTX) && user != 0 && file.st_uid != user && dir.st_uid != user)
        return fail(path.string() + ": another user's file, in a folder that leaves each file to its owner");
    if (kept_marks(path, O_NOFOLLOW)) return fail(path.string() + ": marked immutable or append-only");
    // An append-only folder takes new files but lets none go: the deed below
    // would leave its two files behind.
    if (kept_marks(folder, O_DIRECTORY)) return fail(folder.string() + ": marked immutable or append-only");
    return {};
}

Result<void> try_replacement_beside(const std::filesystem::path &path) {
    const std::string folder = path.parent_path().empty() ? std::string(".") : path.parent_path().string();
    std::string first;
    std::string second;
    auto made = new_temporary(path, first);
    if (!made) return fail(folder + " cannot be written: " + made.error().text);
    auto other = new_temporary(path, second);
    if (!other) {
        ::unlink(first.c_str());
        return fail(folder + " cannot be written: " + other.error().text);
    }
    if (::rename(first.c_str(), second.c_str()) != 0) {
        const std::string error = system_error_text("rename");
        ::unlink(first.c_str());
        ::unlink(second.c_str());
        return fail(folder + ": " + error);
    }
    if (::unlink(second.c_str()) != 0) return fail(system_error_text(second));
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

std::optional<FileInfo> file_info(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileInfo{static_cast<std::uint64_t>(info.st_size), S_ISDIR(info.st_mode), S_ISREG(info.st_mode)};
}

void hint_large_buffer(char *begin, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    const auto address = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (address + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (address + size) & ~(huge_page - 1);
    if (last > first) (void)::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)size;
#endif
}

namespace {

// The path of the file behind an open descriptor, as the kernel names it;
// where /proc is not mounted, the given path with its links resolved.
std::optional<std::string> opened_path(int fd, const std::string &path) {
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n > 0 && static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        return target;
    }
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    target = resolved;
    std::free(resolved);
    return target;
}

// Files of the kernel's pseudo file systems: never a user's document.
bool in_pseudo_file_system(std::string_view path) {
    for (std::string_view root : {"/proc", "/sys", "/dev"})
        if (path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/')) return true;
    return false;
}

} // namespace

std::optional<FileReader> FileReader::open(const std::string &path) {
    // Checked before the open, so that no device is ever opened, and after
    // it on the open file itself, in case the name changed in between.
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer.
    auto before = file_info(path);
    if (!before || !before->regular) return std::nullopt;
    NativeFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) return std::nullopt;
    const int fd = static_cast<int>(file.get());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    auto target = opened_path(fd, path);
    if (!target || in_pseudo_file_system(*target)) return std::nullopt;
    // A regular file: ordinary blocking reads from here on.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return FileReader(std::move(file), static_cast<std::uint64_t>(info.st_size), std::move(*target));
}

void FileReader::NativeFileTraits::release(std::intptr_t file) {
    ::close(static_cast<int>(file));
}

std::optional<std::size_t> FileReader::read(char *buffer, std::size_t room) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(file_.get()), buffer, room);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::nullopt;
    }
}

// Exclusive creation and renaming, for downloads.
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
