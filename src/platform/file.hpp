#pragma once
// The few file operations the shell's stores need, behind one interface so
// that a store can be tried against a fake disk: a small file read whole
// (refused above a size cap), and a file replaced atomically (a reader, or a
// crash, sees the old content or the new, never a mix).

#include "platform/handle.hpp"
#include "platform/result.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace bramolet::platform {

class Files {
public:
    virtual ~Files() = default;
    // The whole file; an error when it is missing, unreadable or larger than `max_size`.
    [[nodiscard]] virtual Result<std::string> read_small(const std::filesystem::path &path,
                                                         std::uintmax_t max_size) = 0;
    // Replaces `path` as a whole; creates its folder.
    [[nodiscard]] virtual Result<void> replace_atomically(const std::filesystem::path &path,
                                                          std::string_view bytes) = 0;
    // The same for a program file, which keeps the rights of the one it
    // replaces (FileAccess::program).
    [[nodiscard]] virtual Result<void> replace_program(const std::filesystem::path &path, std::string_view bytes) = 0;
    // Removes a file; one that is not there is no error.
    [[nodiscard]] virtual Result<void> remove(const std::filesystem::path &path) = 0;
    // What replacements of `path` cut short by a crash left beside it.
    virtual void remove_stale_temporaries(const std::filesystem::path &path) = 0;
    // Whether this user could replace `path` as an atomic write does
    // (check_replaceable below); an error says why not.
    [[nodiscard]] virtual Result<void> check_replaceable(const std::filesystem::path &path) = 0;
};

// The real disk.
[[nodiscard]] std::shared_ptr<Files> system_files();

// Who may read the file that an atomic write leaves: its owner only, or, for
// a program replacing itself, whoever could read and run the file it
// replaces (its owner and permission bits kept; 0755 for a new one).
enum class FileAccess { owner_only, program };

// The same as free functions. The atomic write is platform-specific: a new
// temporary file with a name nobody could guess, created exclusively in the
// same folder, flushed to the disk, then renamed over the old one.
[[nodiscard]] Result<std::string> read_small_file(const std::filesystem::path &path, std::uintmax_t max_size);
[[nodiscard]] Result<void> write_file_atomically(const std::filesystem::path &path, std::string_view bytes,
                                                 FileAccess access = FileAccess::owner_only);
// Removes the temporary files that atomic writes of `path` left beside it when
// the process died in the middle (a kill during the write): files of this
// user with exactly their naming and no other, that no write still holds.
// Links and folders of that name are left alone.
void remove_stale_temporaries(const std::filesystem::path &path);

// Whether this user may put a new file in place of `path` the way
// write_file_atomically does: nothing about the file or its folder forbids
// renaming another file over it, and a file of this user's can be made in
// that folder and renamed over another one there (both made for the check,
// under the names of an atomic write's temporaries, and removed). An error
// says what stands in the way. The rule is the same everywhere; the two
// halves below are the system's.
[[nodiscard]] Result<void> check_replaceable(const std::filesystem::path &path);
// What the file and its folder say before anything is made: marks or rights
// that refuse a rename over this file even when the folder can be written.
[[nodiscard]] Result<void> check_rename_over_allowed(const std::filesystem::path &path);
// The deed: two new files beside `path`, the first renamed over the second,
// which is then removed.
[[nodiscard]] Result<void> try_replacement_beside(const std::filesystem::path &path);

// A new folder in the user's temporary folder, with a name nobody could
// guess, made by this call (never one that was there before), that only the
// user may enter.
[[nodiscard]] Result<std::filesystem::path> make_private_temporary_folder();

// Creates an empty file, failing if anything exists under that name (a
// symbolic link included). false: the name is taken.
[[nodiscard]] Result<bool> create_exclusive(const std::filesystem::path &path);
// Creates a new folder inside `parent` that only this user can enter.
[[nodiscard]] Result<std::filesystem::path> create_private_folder(const std::filesystem::path &parent);
// Renames a file, failing rather than replacing whatever bears the new name.
[[nodiscard]] Result<void> move_without_replacing(const std::filesystem::path &from, const std::filesystem::path &to);

// What a path names, links followed.
struct FileInfo {
    std::uint64_t size = 0;
    bool directory = false;
    bool regular = false; // a regular file (not a pipe, a device, a socket)
};

// nullopt when nothing can be reached at `path` (UTF-8).
[[nodiscard]] std::optional<FileInfo> file_info(const std::string &path);

// Tells the system that this large buffer is about to be written from end to
// end, so that it maps it in large pages where it can (a 56 MB script
// otherwise costs more in page faults than its encoding). Only a hint.
void hint_large_buffer(char *begin, std::size_t size);

// A regular file open for reading, letting other programs read, write and
// delete it meanwhile. Opening never blocks on what is not a regular file: a
// pipe or a device named like a document is refused, and so is a file of the
// system's own pseudo file systems (its processes' memory and environment,
// devices), which a symbolic link named like a document can point at.
class FileReader {
public:
    [[nodiscard]] static std::optional<FileReader> open(const std::string &path);

    // What was opened, links resolved: the file's own path where the system
    // tells it, the path given otherwise.
    [[nodiscard]] const std::string &target() const { return target_; }
    // The length of the open file when it was opened.
    [[nodiscard]] std::uint64_t size() const { return size_; }
    // Up to `room` bytes into `buffer`; 0 at the end; nullopt on a failure.
    [[nodiscard]] std::optional<std::size_t> read(char *buffer, std::size_t room);

private:
    // The system's open file (a descriptor, a HANDLE), closed once with the reader.
    struct NativeFileTraits {
        using type = std::intptr_t;
        static constexpr std::intptr_t empty() { return -1; }
        static void release(std::intptr_t file);
    };
    using NativeFile = UniqueHandle<NativeFileTraits>;

    FileReader(NativeFile file, std::uint64_t size, std::string target)
        : file_(std::move(file)), size_(size), target_(std::move(target)) {}
    NativeFile file_;
    std::uint64_t size_ = 0;
    std::string target_;
};

} // namespace bramolet::platform
