/*
 * Chooses a download's folder and name, holds that name on disk, then swaps the finished file in.
 * A target from download_target goes to reserve_download, and that reservation ends in
 * complete_download or, after a failure, abandon_download. Nothing is remembered between calls:
 * the returned paths and the files on disk carry the state. The empty file at final_path is what
 * marks the name as held, so both endings check it before removing it.
 */
#include "platform/downloads.hpp"
#include "platform/file.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <array>

namespace bramolet::platform {
namespace {

// Long enough for any real name, short enough that a number, the temporary
// file's marks and the file system's 255-byte limit never collide.
constexpr std::size_t longest_name = 200;
// Counts the dot as well.
constexpr std::size_t longest_extension = 20;
// " (9999)" adds seven bytes to a plain name of at most 201.
constexpr unsigned last_number = 9999;

// Control characters and the marks that reorder text on screen (which can
// make "fdp.exe" look like "exe.pdf").
bool dropped(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Characters that no Windows file name may hold (':' would even name a
// stream inside another file).
bool forbidden(char32_t c) {
    return c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

bool device_name(std::string_view stem) {
    static constexpr std::array<std::string_view, 4> plain{"con", "prn", "aux", "nul"};
    std::string lower;
    for (char c : stem)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (std::ranges::find(plain, lower) != plain.end()) return true;
    // Only the digits 1 to 9 count: "com1" matches, "com0" and "com10" do not.
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

// A name made only of dots and spaces comes out empty; the callers have to cope with that.
void trim(std::string &name) {
    const auto edge = [](char c) { return c == '.' || c == ' '; };
    const auto start = std::ranges::find_if_not(name, edge) - name.begin();
    name.erase(0, static_cast<std::size_t>(start));
    while (!name.empty() && edge(name.back()))
        name.pop_back();
}

// The extension's dot, if the name has one past its first character.
std::size_t extension_dot(std::string_view name) {
    // Returning the size for "no extension" lets callers take substr(dot) and get an empty string.
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// Cuts the stem, at a character boundary, so that the name fits.
void shorten(std::string &name) {
    if (name.size() <= longest_name) return;
    std::size_t dot = extension_dot(name);
    // An overlong extension is treated as part of the stem and cut with it.
    if (name.size() - dot > longest_extension) dot = name.size();
    const std::string extension = name.substr(dot);
    std::size_t keep = longest_name - extension.size();
    // With ".pdf" the stem gets 196 bytes. If byte 196 continues a UTF-8 sequence, the cut moves
    // back to where that sequence starts.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    name = name.substr(0, keep);
    // The cut can leave a space or dot at the stem's new end.
    trim(name);
    name += extension;
}

} // namespace

std::string plain_file_name(std::string_view suggested) {
    const auto separator = suggested.find_last_of("/\\");
    if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);
    std::string name;
    for (std::size_t at = 0; at < suggested.size();) {
        const std::size_t length = utf8_sequence_length(suggested, at);
        if (length == 0) { // a byte that starts no valid sequence
            name += '_';
            ++at;
            continue;
        }
        const std::string_view sequence = suggested.substr(at, length);
        const char32_t c = utf8_code_point(sequence);
        if (forbidden(c))
            name += '_';
        else if (!dropped(c))
            name.append(sequence);
        at += length;
    }
    // Trimming waits for the filtering, because dropping a character can expose a leading dot or a
    // trailing space.
    trim(name);
    shorten(name);
    if (name.empty()) return std::string(default_download_name);
    // Tested up to the first dot, since Windows reserves a device name whatever follows it:
    // "con.tar.gz" becomes "_con.tar.gz".
    if (device_name(std::string_view(name).substr(0, name.find('.')))) name.insert(0, "_");
    return name;
}

std::string numbered_name(std::string_view name, unsigned number) {
    // Only the last extension stays behind the number: "a.tar.gz" with 1 gives "a.tar (1).gz".
    const std::size_t dot = extension_dot(name);
    std::string numbered(name.substr(0, dot));
    numbered += " (" + std::to_string(number) + ")";
    numbered += name.substr(dot);
    return numbered;
}

std::filesystem::path download_folder(const std::optional<std::filesystem::path> &configured,
                                      const std::filesystem::path &home) {
    // Drops a trailing separator, so that "/home/u/" and "/home/u" compare equal. The comparison
    // is textual and resolves no links.
    const auto normal = [](const std::filesystem::path &p) {
        auto n = p.lexically_normal();
        return n.has_filename() ? n : n.parent_path();
    };
    if (configured && configured->is_absolute() && normal(*configured) != normal(home)) return *configured;
    return home / "Downloads";
}

DownloadTarget download_target(const std::filesystem::path &download_dir, std::string_view wish,
                               std::string_view suggested) {
    const std::filesystem::path wanted = path_from_utf8(wish);
    const std::string name = utf8_of(wanted.filename());
    DownloadTarget target{download_dir, plain_file_name(name.empty() ? suggested : name)};
    // A wish of "/tmp/x/" has no file name: the folder is "/tmp/x" and the suggested name is used.
    if (wanted.is_absolute()) target.folder = wanted.parent_path().lexically_normal();
    return target;
}

Result<ReservedDownload> reserve_download(const DownloadTarget &target) {
    std::error_code ignored;
    // A failure here is not lost: without the folder, create_exclusive below reports the error.
    std::filesystem::create_directories(target.folder, ignored);
    std::string name;
    for (unsigned number = 0;; ++number) {
        if (number > last_number) return fail("no free name for " + target.name);
        name = number == 0 ? target.name : numbered_name(target.name, number);
        // Creating the file is both the test and the claim, so two downloads cannot take the same
        // name. False means taken and tries the next number; an error ends the search.
        auto created = create_exclusive(target.folder / path_from_utf8(name));
        if (!created) return std::unexpected(created.error());
        if (*created) break;
    }
    ReservedDownload reserved;
    reserved.final_path = target.folder / path_from_utf8(name);
    auto work = create_private_folder(target.folder);
    if (!work) {
        // The caller gets no reservation to abandon, so the held name is released here.
        std::filesystem::remove(reserved.final_path, ignored);
        return std::unexpected(work.error());
    }
    reserved.work_folder = std::move(*work);
    reserved.partial_path = reserved.work_folder / path_from_utf8(name);
    return reserved;
}

namespace {

// The empty file made to hold the name, and nothing that replaced it since.
bool still_held(const std::filesystem::path &path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link fails the regular-file test before
    // file_size could follow it.
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && std::filesystem::is_regular_file(status) && std::filesystem::file_size(path, error) == 0 && !error;
}

} // namespace

// A failure cleans nothing up: the work folder stays until abandon_download is called.
Result<void> complete_download(const ReservedDownload &reserved) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(reserved.partial_path, error)) || error)
        return fail(utf8_of(reserved.partial_path) + " is not the file downloaded");
    if (!still_held(reserved.final_path)) return fail(utf8_of(reserved.final_path) + " is no longer ours");
    // The held file must go first because the move refuses an existing name. If another file takes
    // the name in between, the move fails and the download stays at partial_path.
    std::filesystem::remove(reserved.final_path, error);
    if (error) return fail(utf8_of(reserved.final_path) + ": " + error.message());
    if (auto moved = move_without_replacing(reserved.partial_path, reserved.final_path); !moved) return moved;
    // The download is already in place, so a work folder that cannot be removed does not turn
    // success into failure.
    std::filesystem::remove_all(reserved.work_folder, error);
    return {};
}

void abandon_download(const ReservedDownload &reserved) {
    std::error_code ignored;
    // Links inside are removed, never followed.
    if (!reserved.work_folder.empty()) std::filesystem::remove_all(reserved.work_folder, ignored);
    // A file that has content by now, or a link put in its place, is left alone.
    if (still_held(reserved.final_path)) std::filesystem::remove(reserved.final_path, ignored);
}

} // namespace bramolet::platform
