// errno and strerror.

#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace bramolet::platform {

// Joins the caller's label to strerror's text, copying errno before building strings can change
// it.
std::string system_error_text(std::string_view what) {
    const int error = errno;
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace bramolet::platform
