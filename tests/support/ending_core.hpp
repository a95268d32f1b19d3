#pragma once
// A fake core that remembers an exit request, as the real one does: from then
// on the program refuses what must not be dropped.

#include "fake_core.hpp"

#include <atomic>

namespace bramolet::support {

class EndingCore final : public FakeCore {
public:
    void exit(int) override { exiting_ = true; }
    bool exiting() const override { return exiting_.load(); }

private:
    std::atomic<bool> exiting_{false};
};

// An App over an EndingCore; `core` points at it.
inline platform::App make_ending_app(EndingCore *&core, platform::ShellConfig config = {}) {
    return make_app_over(core, std::move(config));
}

} // namespace bramolet::support
