/*
 * Gives a test a unique identifier and a temporary runtime folder, which XDG_RUNTIME_DIR names
 * from construction to destruction.
 */
#include "guard_place.hpp"
#include "temp_dir.hpp"

#include <atomic>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string next_identifier() {
    static std::atomic<int> count{0};
    return "fr.bramolet.essai-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

} // namespace

// The session's runtime folder, pointed at a private folder of the test's.
struct GuardPlace::Native {
    TempDir runtime;
    std::optional<std::string> previous;
};

GuardPlace::GuardPlace() : identifier_(next_identifier()), native_(std::make_unique<Native>()) {
    ::chmod(native_->runtime.path().c_str(), 0700);
    // Copied at once, because the setenv() below may invalidate the pointer from getenv().
    if (const char *old = std::getenv("XDG_RUNTIME_DIR")) native_->previous = old;
    ::setenv("XDG_RUNTIME_DIR", native_->runtime.path().c_str(), 1);
}

// The variable is process-wide, so overlapping places must end in reverse order of creation to
// restore it properly.
GuardPlace::~GuardPlace() {
    if (native_->previous)
        ::setenv("XDG_RUNTIME_DIR", native_->previous->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

std::filesystem::path GuardPlace::folder() const {
    return native_->runtime.path();
}
