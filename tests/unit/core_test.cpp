// The application core that every backend shares, over a loop of the test's
// own: the components hear of each window and end in the reverse order
// they were added, the last window gone ends the program.

#include "fake_window.hpp"
#include "platform/core.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace bramolet::platform {
namespace {

// A loop on the test's thread, and windows that go at once when destroyed.
class LoopCore final : public Core {
public:
    using Core::Core;

    // Only queues the work: nothing runs until run_loop takes it, in the order it was posted. The
    // queue has no lock, so post is for the test's own thread.
    void post(std::function<void()> work) override { posted_.push_back(std::move(work)); }
    bool on_ui_thread() const override { return true; }

    // Labels in the order show_window was called, so a test can tell a window that was shown from
    // one that was refused.
    std::vector<std::string> shown;

private:
    Result<std::shared_ptr<Window>> make_window(WindowSettings settings) override {
        return std::make_shared<support::FakeWindow>(settings.label);
    }
    void show_window(Window &window) override { shown.push_back(window.label()); }
    // Reports the end within the same call, so the components have heard of it by the time
    // destroy_window returns. The cast holds because make_window creates nothing but FakeWindow
    // objects.
    void destroy_window(Window &window) override {
        static_cast<support::FakeWindow &>(window).open = false;
        window_destroyed(window);
    }
    // An empty queue ends the loop as surely as quit_loop does: there is no other thread to wait
    // for, so a program that never asks to quit makes a test fail on its expectations rather than
    // hang.
    void run_loop() override {
        while (!quit_ && !posted_.empty()) {
            // Moved out and popped before it runs, so work that posts more adds behind it and the
            // queue no longer holds the item being run.
            auto work = std::move(posted_.front());
            posted_.pop_front();
            work();
        }
    }
    // Takes effect before the next item: the work in hand finishes, and what is still queued is
    // left unrun. Nothing resets the flag, so a LoopCore is good for one run.
    void quit_loop() override { quit_ = true; }

    std::deque<std::function<void()>> posted_;
    bool quit_ = false;
};

// Writes what it hears, with its name, into one shared record.
class Listening final : public Component {
public:
    // Keeps a reference to the record, which must outlive the component. Since several components
    // write into the same vector, it shows the order between them and not just what each one
    // heard.
    Listening(std::string name, std::vector<std::string> &heard) : name_(std::move(name)), heard_(heard) {}
    void on_window_created(App &, Window &window) override { heard_.push_back(name_ + " made " + window.label()); }
    void on_window_destroyed(App &, Window &window) override { heard_.push_back(name_ + " lost " + window.label()); }
    void on_window_changed(App &, Window &window) override { heard_.push_back(name_ + " saw " + window.label()); }
    void on_exit(App &) override { heard_.push_back(name_ + " ends"); }

private:
    std::string name_;
    std::vector<std::string> &heard_;
};

// The record is declared before the shared state, so it is destroyed after it: the components held
// there refer to the record.
struct Program {
    std::vector<std::string> heard;
    std::shared_ptr<AppShared> shared = std::make_shared<AppShared>();
    // Borrowed: the shared state owns the core. Setups that capture the program by reference reach
    // the core through it.
    LoopCore *core = nullptr;

    // The components are added as "guard" then "state", the order the expectations rely on. The
    // raw pointer is taken before the move, which leaves the unique_ptr empty.
    explicit Program(std::function<Result<void>(App &)> setup) {
        shared->components = {std::make_shared<Listening>("guard", heard), std::make_shared<Listening>("state", heard)};
        shared->setup = std::move(setup);
        auto owned = std::make_unique<LoopCore>(shared);
        core = owned.get();
        shared->core = std::move(owned);
    }
    App app() const { return App(shared); }
};

WindowSettings labelled(std::string label) {
    WindowSettings settings;
    settings.label = std::move(label);
    return settings;
}

// The setup asks to exit with 3 while its window is still open, so the end of the program has to
// close that window too: both components lose it, "guard" first, before either hears on_exit,
// "state" first.
TEST(Core, ComponentsHearOfEachWindowInTheirOrderAndEndInTheReverseOrder) {
    Program program([](App &app) -> Result<void> {
        if (auto made = app.create_window(labelled("principale")); !made) return std::unexpected(made.error());
        app.exit(3);
        return {};
    });
    EXPECT_EQ(program.core->run_to_end(), 3);
    EXPECT_EQ(program.core->shown, std::vector<std::string>{"principale"});
    EXPECT_EQ(program.heard,
              (std::vector<std::string>{"guard made principale", "state made principale", "guard lost principale",
                                        "state lost principale", "state ends", "guard ends"}));
    EXPECT_TRUE(program.app().exiting());
}

TEST(Core, TheLastWindowGoneEndsTheProgramWithZero) {
    // Declared before the program so that they outlive it, and outside the setup because the
    // posted work uses them after the setup has returned.
    std::shared_ptr<Window> first, second;
    Program program([&](App &app) -> Result<void> {
        first = *app.create_window(labelled("principale"));
        second = *app.create_window(labelled("autre"));
        // As a backend reports a window the user closed.
        app.post([&] {
            // Calls the report itself and not destroy_window, so the core learns of a close it did
            // not ask for. This runs from the queue, after the setup is over, and so uses the
            // test's locals rather than the setup's own parameter.
            program.core->window_destroyed(*first);
            EXPECT_FALSE(program.app().exiting()) << "one window is still open";
            program.core->window_destroyed(*second);
        });
        return {};
    });
    EXPECT_EQ(program.core->run_to_end(), 0);
    EXPECT_EQ(program.heard.back(), "guard ends");
}

// A change reported while the window is being made, before the components
// restored it, is not theirs to hear.
TEST(Core, ComponentsHearOfChangesToRegisteredWindowsOnly) {
    // Has the label of the window made below but is another object, so a check by label alone
    // would take it for the registered one.
    support::FakeWindow stranger("principale");
    Program program([&](App &app) -> Result<void> {
        auto made = app.create_window(labelled("principale"));
        program.core->window_changed(stranger);
        program.core->window_changed(**made);
        app.exit(0);
        return {};
    });
    EXPECT_EQ(program.core->run_to_end(), 0);
    // Two changes were reported under the same label and one is heard: the one for the registered
    // window. A count of 2 would mean the stranger got through.
    EXPECT_EQ(std::ranges::count(program.heard, "guard saw principale"), 1);
}

TEST(Core, ALabelIsOneWindowAtATime) {
    Program program([](App &app) -> Result<void> {
        EXPECT_TRUE(app.create_window(labelled("principale")));
        // The refusal comes back as an error in the result, and the first window stays the one
        // found under the label. The size checked at the end shows that the second was never shown
        // either.
        const auto again = app.create_window(labelled("principale"));
        EXPECT_FALSE(again);
        EXPECT_EQ(app.window("principale")->label(), "principale");
        EXPECT_EQ(app.window("aucune"), nullptr);
        app.exit(0);
        return {};
    });
    EXPECT_EQ(program.core->run_to_end(), 0);
    EXPECT_EQ(program.core->shown.size(), 1u);
}

} // namespace
} // namespace bramolet::platform
