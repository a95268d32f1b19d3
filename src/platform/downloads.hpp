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
// under the first free name, and a fresh private folder beside it (same
// file system, owner only) where the engine writes `partial_path` and its
// own intermediate files. Nothing anyone else made can stand in that
// folder, so nothing written there follows a link planted in advance.
struct ReservedDownload {
    std::filesystem::path final_path;
    std::filesystem::path work_folder;
    std::filesystem::path partial_path; // in work_folder, under the final name
};
// Creates the folder when missing.
[[nodiscard]] Result<ReservedDownload> reserve_download(const DownloadTarget &target);
// What the engine finished must be a regular file (not a link); it then
// takes the final name, which must still be the empty file made for it,
// without replacing anything that took that name meanwhile.
[[nodiscard]] Result<void> complete_download(const ReservedDownload &reserved);
// Removes the work folder and the held name: a failed download leaves nothing.
void abandon_download(const ReservedDownload &reserved);

} // namespace bramolet::platform
