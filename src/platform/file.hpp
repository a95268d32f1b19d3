#pragma once
// The few file operations the shell's stores need, behind one interface so
// that a store can be tried against a fake disk: a small file read whole
// (refused above a size cap), and a file replaced atomically (a reader, or a
// crash, sees the old content or the new, never a mix).

#include "platform/result.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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
    // What replacements of `path` cut short by a crash left beside it.
    virtual void remove_stale_temporaries(const std::filesystem::path &path) = 0;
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

// A new folder in the user's temporary folder, with a name nobody could
// guess, made by this call (never one that was there before), that only the
// user may enter.
[[nodiscard]] Result<std::filesystem::path> make_private_temporary_folder();

} // namespace bramolet::platform
