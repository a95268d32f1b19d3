#include "temp_dir.hpp"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

// The user's own temporary folder is private to the user already: a new
// folder with a random name there, created by this call and no other.
std::filesystem::path make_private_temp_dir() {
    std::random_device random;
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) std::abort();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::uint64_t value = (std::uint64_t{random()} << 32) | random();
        auto path = base / ("bramolet-" + std::to_string(value));
        if (std::filesystem::create_directory(path, error)) return path;
    }
    std::abort();
}
