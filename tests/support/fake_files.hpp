#pragma once
// A disk in memory, for what the program keeps beside itself: whole files
// by path, replaced at once, and what the system would answer about
// replacing one. A test can let a given number of writes through and then
// refuse every later one, as a process killed at that moment leaves the
// disk: what was written stays, nothing more comes.

#include "platform/file.hpp"

#include <cstddef>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bramolet::support {

class FakeFiles final : public platform::Files {
public:
    std::map<std::filesystem::path, std::string> files;
    // What check_replaceable says: allowed, or this reason.
    std::optional<std::string> not_replaceable;
    std::vector<std::filesystem::path> checked;
    // Writes and removals let through from now on; the rest fail.
    std::size_t writes_left = std::numeric_limits<std::size_t>::max();
    std::size_t writes = 0;

    platform::Result<std::string> read_small(const std::filesystem::path &path, std::uintmax_t max_size) override {
        const auto found = files.find(path);
        if (found == files.end()) return platform::fail(path.string() + ": no such file");
        if (found->second.size() > max_size) return platform::fail(path.string() + ": too large");
        return found->second;
    }
    platform::Result<void> replace_atomically(const std::filesystem::path &path, std::string_view bytes) override {
        if (!write()) return platform::fail(path.string() + ": killed before this write");
        files[path] = std::string(bytes);
        return {};
    }
    platform::Result<void> replace_program(const std::filesystem::path &path, std::string_view bytes) override {
        return replace_atomically(path, bytes);
    }
    platform::Result<void> remove(const std::filesystem::path &path) override {
        if (!write()) return platform::fail(path.string() + ": killed before this removal");
        files.erase(path);
        return {};
    }
    void remove_stale_temporaries(const std::filesystem::path &) override {}
    platform::Result<void> check_replaceable(const std::filesystem::path &path) override {
        checked.push_back(path);
        if (not_replaceable) return platform::fail(*not_replaceable);
        return {};
    }

    bool has(const std::filesystem::path &path) const { return files.contains(path); }

private:
    bool write() {
        if (writes_left == 0) return false;
        --writes_left;
        ++writes;
        return true;
    }
};

} // namespace bramolet::support
