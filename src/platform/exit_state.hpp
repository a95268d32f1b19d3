#pragma once
// Whether the event loop was asked to end: work posted from then on may never
// run, so what must not be dropped is refused instead. A core that can tell
// implements ExitState.

#include "platform/app.hpp"

namespace bramolet::platform {

class ExitState {
public:
    virtual ~ExitState() = default;
    virtual bool exiting() const = 0;
};

// false when the application's core cannot tell.
[[nodiscard]] inline bool app_exiting(const App &app) {
    const auto *state = dynamic_cast<const ExitState *>(app.shared().core.get());
    return state && state->exiting();
}

} // namespace bramolet::platform
