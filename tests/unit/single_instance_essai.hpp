#pragma once
// Two launches of the program in one test process: each an application over
// a fake core, with the single-instance component as the program adds it.

#include "fake_core.hpp"
#include "guard_place.hpp"
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace bramolet::platform {

class SingleInstanceGuard : public ::testing::Test {
protected:
    using Args = std::vector<std::string>;

    struct Launch {
        support::FakeCore *core = nullptr;
        App app;
        std::shared_ptr<SingleInstance> guard;
    };

    template <class Core = support::FakeCore>
    Launch launch_over(Core *&core, LaunchInfo info, SingleInstance::Callback callback = {},
                       std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        ShellConfig config;
        config.identifier = place_.identifier();
        App app = support::make_app_over(core, config);
        return {core, app, std::make_shared<SingleInstance>(std::move(info), std::move(callback), patience)};
    }
    Launch launch(LaunchInfo info, SingleInstance::Callback callback = {}) {
        support::FakeCore *core = nullptr;
        return launch_over(core, std::move(info), std::move(callback));
    }

    // Builds `later` while `first`'s UI thread turns once: a later launch
    // waits for the running instance to take it there.
    static BuildStep hand_over(Launch &later, Launch &first) {
        auto step = std::async(std::launch::async, [&] { return later.guard->on_build(later.app); });
        EXPECT_TRUE(first.core->run_next()) << "the running instance was asked nothing";
        return step.get().value();
    }

    const std::string &identifier() const { return place_.identifier(); }

    GuardPlace place_;
};

} // namespace bramolet::platform
