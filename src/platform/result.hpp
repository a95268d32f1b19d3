#pragma once
// Failures cross the shell's boundaries as values, never as exceptions.

#include <expected>
#include <string>

namespace bramolet::platform {

struct Error {
    std::string text;
};

template <class T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected(Error{std::move(text)});
}

} // namespace bramolet::platform
