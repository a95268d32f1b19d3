/*
 * Puts the real disk behind the Files interface by forwarding to free functions, of which only the
 * capped read is portable enough to live here.
 */
#include "platform/file.hpp"

#include <fstream>
#include <iterator>

namespace bramolet::platform {

namespace {

class SystemFiles final : public Files {
public:
    Result<std::string> read_small(const std::filesystem::path &path, std::uintmax_t max_size) override {
        return read_small_file(path, max_size);
    }
    Result<void> replace_atomically(const std::filesystem::path &path, std::string_view bytes) override {
        // Leaves the access at its default, owner_only, so a store's file never takes over the
        // mode of the one it replaces.
        return write_file_atomically(path, bytes);
    }
    void remove_stale_temporaries(const std::filesystem::path &path) override {
        // The qualifier is needed: unqualified, the name would find this member first and call
        // itself without end.
        platform::remove_stale_temporaries(path);
    }
};

} // namespace

std::shared_ptr<Files> system_files() {
    return std::make_shared<SystemFiles>();
}

Result<std::string> read_small_file(const std::filesystem::path &path, std::uintmax_t max_size) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return fail(path.string() + ": " + error.message());
    // A file of exactly `max_size` bytes still passes.
    if (size > max_size) return fail(path.string() + ": too large");
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return fail(path.string() + ": cannot be opened");
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) return fail(path.string() + ": cannot be read");
    return text;
}

} // namespace bramolet::platform
