#pragma once
// Failures cross the shell's boundaries as values, never as exceptions.

#include <expected>
#include <string>

namespace bramolet::platform {

struct Error {
    std::string text;
    // The user has been told already, in words of the shell's own: no other
    // report of this failure follows.
    bool told = false;
};

template <class T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected(Error{std::move(text)});
}

} // namespace bramolet::platform
