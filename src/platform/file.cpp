/*
 * Puts the Files interface on the real disk by handing nearly every call to a free function of the
 * same namespace. The bounded read and the order of the replacement check are written here, while
 * the atomic write, the clean-up and both halves of that check are platform code.
 */
#include "platform/file.hpp"
#include "platform/utf8.hpp"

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
        return write_file_atomically(path, bytes);
    }
    Result<void> replace_program(const std::filesystem::path &path, std::string_view bytes) override {
        return write_file_atomically(path, bytes, FileAccess::program);
    }
    Result<void> remove(const std::filesystem::path &path) override {
        std::error_code error;
        // A missing file makes this return false with no error set, so removing it twice succeeds.
        std::filesystem::remove(path, error);
        if (error) return fail(utf8_of(path) + ": " + error.message());
        return {};
    }
    void remove_stale_temporaries(const std::filesystem::path &path) override {
        // Qualified because the member hides the free function: the bare name would call itself
        // without end.
        platform::remove_stale_temporaries(path);
    }
    Result<void> check_replaceable(const std::filesystem::path &path) override {
        return platform::check_replaceable(path);
    }
};

} // namespace

std::shared_ptr<Files> system_files() {
    return std::make_shared<SystemFiles>();
}

Result<void> check_replaceable(const std::filesystem::path &path) {
    // A path ending in a separator, such as "folder/", has an empty filename and stops here.
    if (path.filename().empty()) return fail("no file named in " + utf8_of(path));
    // What can be known without writing first: a refusal then leaves the
    // folder untouched.
    if (auto allowed = check_rename_over_allowed(path); !allowed) return allowed;
    return try_replacement_beside(path);
}

Result<std::string> read_small_file(const std::filesystem::path &path, std::uintmax_t max_size) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Tested before the size: on failure file_size returns the largest uintmax_t, which would read
    // as too large.
    if (error) return fail(path.string() + ": " + error.message());
    // The cap itself is accepted: with max_size 10, 10 bytes pass and 11 are refused.
    if (size > max_size) return fail(path.string() + ": too large");
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return fail(path.string() + ": cannot be opened");
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) return fail(path.string() + ": cannot be read");
    return text;
}

} // namespace bramolet::platform
