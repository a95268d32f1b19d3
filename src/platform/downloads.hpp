#pragma once
// Where a download is saved. The shell decides it, whatever the page
// suggests or the program's hook answers: a plain file name in a known
// folder, a free name when it is taken, never an existing file replaced, and
// a temporary file that becomes the download only once it is complete.

#include "platform/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bramolet::platform {

// The name used when nothing is left of the suggested one.
inline constexpr std::string_view default_download_name = "telechargement";

// The suggested name (UTF-8) reduced to a plain file name: no folder part
// ('/' or '\'), no leading dot or space, no trailing dot or space, no control
// or text-direction characters, none of the characters Windows forbids in a
// name, no device name, and short enough to be numbered.
[[nodiscard]] std::string plain_file_name(std::string_view suggested);

// The desktop's numbering of a taken name: ("facture.pdf", 2) gives
// "facture (2).pdf"; a name without extension is numbered at its end.
[[nodiscard]] std::string numbered_name(std::string_view name, unsigned number);

// The user's download folder: the configured one, or "Downloads" in the home
// folder when none is configured or the configured one is the home folder.
[[nodiscard]] std::filesystem::path download_folder(const std::optional<std::filesystem::path> &configured,
                                                    const std::filesystem::path &home);

// The folder and plain name a download goes to. `wish` is the program's
// answer: an absolute path keeps its folder; a relative one, or none, goes
// to the download folder; either way only its reduced file name is kept
// (the suggested name when it has none).
struct DownloadTarget {
    std::filesystem::path folder;
    std::string name; // UTF-8, plain
};
[[nodiscard]] DownloadTarget download_target(const std::filesystem::path &download_dir, std::string_view wish,
                                             std::string_view suggested);

// A destination held on disk: `final_path` created empty and exclusively
// under the first free name, and the hidden `partial_path` beside it, also
// created exclusively, that the engine writes.
struct ReservedDownload {
    std::filesystem::path final_path;
    std::filesystem::path partial_path;
};
// Creates the folder when missing.
[[nodiscard]] Result<ReservedDownload> reserve_download(const DownloadTarget &target);
// The complete file takes the final name (which is still the empty file made
// for it).
[[nodiscard]] Result<void> complete_download(const ReservedDownload &reserved);
// Removes both files: a failed download leaves nothing.
void abandon_download(const ReservedDownload &reserved);

// Creates an empty file, failing if anything exists under that name (a
// symbolic link included). false: the name is taken.
[[nodiscard]] Result<bool> create_exclusive(const std::filesystem::path &path);

// A path from UTF-8 text, whatever the platform's narrow encoding.
[[nodiscard]] std::filesystem::path path_from_utf8(std::string_view text);
[[nodiscard]] std::string utf8_of(const std::filesystem::path &path);

} // namespace bramolet::platform
