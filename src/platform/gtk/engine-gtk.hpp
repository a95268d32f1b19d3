#pragma once
// The engine's process-wide settings: the web process's confinement, and
// whether views paint through GL or with the CPU.

#include "platform/painting.hpp"
#include "platform/result.hpp"

#include <sys/types.h>

#include <optional>
#include <string>

namespace bramolet::platform::gtk {

// Whether the engine's sandbox can start here. The engine aborts the whole
// program when its launcher fails, so this runs the same launcher with a
// no-op first. It starts at once and is read later, so that its few
// milliseconds pass while the toolkit starts.
class SandboxCheck {
public:
    SandboxCheck();
    ~SandboxCheck();
    SandboxCheck(const SandboxCheck &) = delete;
    SandboxCheck &operator=(const SandboxCheck &) = delete;
    // Waits for the no-op; the launcher's own words when it failed.
    Result<void> result();

private:
    pid_t child_ = -1;
    int said_ = -1; // the read end of the launcher's error output
    std::string error_;
};

// The renderer the display's GL gives, asked through GDK; nullopt when
// there is no GL. Loads the GL driver: tens of milliseconds.
std::optional<std::string> gl_renderer();

// The mode forced through the environment, if any.
std::optional<Painting> painting_from_environment();

} // namespace bramolet::platform::gtk
