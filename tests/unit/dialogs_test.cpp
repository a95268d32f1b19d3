// Waiting for a dialog: shown on the UI thread, answered to the caller's.

#include "fake_core.hpp"
#include "platform/dialogs.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace bramolet::platform {
namespace {

using namespace std::chrono_literals;

// Answers with a scripted button and notes where and what it showed.
class ScriptedDialogs final : public Dialogs {
public:
    // The same answer is given to each dialog, whatever its content.
    explicit ScriptedDialogs(bool answer) : answer_(answer) {}
    std::vector<MessageDialog> shown;
    // Filled together with the list of dialogs: the same index in both is the same call.
    std::vector<std::thread::id> shown_on;

protected:
    bool show_on_ui_thread(App &, const MessageDialog &dialog) override {
        shown.push_back(dialog);
        shown_on.push_back(std::this_thread::get_id());
        return answer_;
    }

private:
    bool answer_;
};

// At namespace scope because the detached worker reads it, possibly after the test that started it
// has returned. Each text differs from the others, so fields swapped on the way would show.
const MessageDialog question{.message = "Une nouvelle version de Bramolet (1.4.0) est disponible.",
                             .title = "Mise à jour de Bramolet",
                             .kind = MessageKind::Info,
                             .ok_label = "Installer",
                             .cancel_label = "Plus tard",
                             .owner = "principale"};

// Calls blocking_show from a detached worker thread: if the wait never ended,
// the test fails instead of hanging.
std::future<bool> show_from_worker(std::shared_ptr<Dialogs> dialogs, App app) {
    // Shared with the thread, which also holds its own copies of the dialogs and the application:
    // being detached, it may outlive the caller's stack. A future taken from a promise does not
    // block when destroyed, unlike one from std::async, so a failed test can leave while the
    // worker still waits.
    auto answer = std::make_shared<std::promise<bool>>();
    auto waiting = answer->get_future();
    // Mutable because blocking_show is given the application as a non-const lvalue, and a captured
    // copy would otherwise be const.
    std::thread([dialogs, app, answer]() mutable {
        answer->set_value(dialogs->blocking_show(app, question));
    }).detach();
    return waiting;
}

TEST(BlockingShow, FromAWorkerTheDialogRunsOnTheUiThreadAndTheWorkerGetsTheAnswer) {
    // Both answers are tried, so a wait that returned a fixed value would fail one of the rounds.
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        // Set by make_fake_app through its parameter; the test then drives the queue by hand with
        // it.
        support::FakeCore *core = nullptr;
        App app = support::make_fake_app(core);
        auto dialogs = std::make_shared<ScriptedDialogs>(answer);

        auto waiting = show_from_worker(dialogs, app);
        // The worker waits until the UI thread (this one) has run the dialog.
        EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
        // Runs the posted dialog on this thread. It has to come before the next wait: the worker
        // cannot get its answer until the dialog has run here.
        ASSERT_TRUE(core->run_next());
        // An assertion and not an expectation, because get() below would block without limit if no
        // answer ever came.
        ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(waiting.get(), answer);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown_on[0], std::this_thread::get_id());
        const auto &shown = dialogs->shown[0];
        EXPECT_EQ(shown.title, question.title);
        EXPECT_EQ(shown.message, question.message);
        EXPECT_EQ(shown.ok_label, question.ok_label);
        EXPECT_EQ(shown.cancel_label, question.cancel_label);
        EXPECT_EQ(shown.owner, question.owner);
    }
}

// The test's thread is the UI thread here. Were the dialog posted, the call would wait for a queue
// that this same thread is meant to run, and never return; hence the check that nothing is
// pending.
TEST(BlockingShow, OnTheUiThreadItShowsAtOnceWithoutPosting) {
    support::FakeCore *core = nullptr;
    App app = support::make_fake_app(core);
    ScriptedDialogs dialogs(true);
    EXPECT_TRUE(dialogs.blocking_show(app, question));
    EXPECT_EQ(core->pending(), 0u);
    ASSERT_EQ(dialogs.shown_on.size(), 1u);
    EXPECT_EQ(dialogs.shown_on[0], std::this_thread::get_id());
}

TEST(BlockingShow, AnApplicationThatEndsBeforeShowingItAnswersNo) {
    support::FakeCore *core = nullptr;
    App app = support::make_fake_app(core);
    // Set before the worker starts, so that its post already meets an application that will not
    // run it.
    core->drop_posts();
    // Scripted to say yes, so the no expected below can only come from the dialog not having been
    // shown.
    auto dialogs = std::make_shared<ScriptedDialogs>(true);
    auto waiting = show_from_worker(dialogs, app);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(dialogs->shown.empty());
}

} // namespace
} // namespace bramolet::platform
