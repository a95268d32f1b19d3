// The single-instance guard as every platform has it: a later launch handed
// to the running instance, taken on its UI thread, or let go to run on its
// own when the instance cannot take it.

#include "ending_core.hpp"
#include "single_instance_essai.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bramolet::platform {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// ---------------------------------------------------------------------------
// One launch's answer

TEST(LaunchHandover, TheFirstToDecideDecides) {
    Handover taken;
    EXPECT_TRUE(taken.take());
    taken.refuse();
    EXPECT_TRUE(taken.wait_for_answer(0ms));

    Handover refused;
    refused.refuse();
    EXPECT_FALSE(refused.take());
    EXPECT_FALSE(refused.wait_for_answer(10s));
}

// A program that never answers (its UI thread no longer turns): the waiting
// side gives up once its patience is spent, and the program can no longer
// take what was let go.
TEST(LaunchHandover, ALaunchNobodyAnswersIsLetGoAndCannotBeTakenAfter) {
    Handover silent;
    EXPECT_FALSE(silent.wait_for_answer(50ms));
    EXPECT_FALSE(silent.take());
}

TEST(LaunchHandover, TheWaitingSideWakesWhenTheProgramAnswers) {
    for (const bool take : {true, false}) {
        SCOPED_TRACE(take ? "taken" : "refused");
        Handover handover;
        auto answer = std::async(std::launch::async, [&] { return handover.wait_for_answer(60s); });
        if (take)
            EXPECT_TRUE(handover.take());
        else
            handover.refuse();
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), take);
    }
}

// ---------------------------------------------------------------------------
// The component: two launches in one process

TEST_F(SingleInstanceGuard, ASecondLaunchHandsItsArgumentsToTheFirstAndEnds) {
    std::vector<std::pair<Args, std::string>> calls;
    auto first = launch({{"/opt/bramolet"}, "/"}, [&](App &, Args args, std::string cwd) {
        calls.emplace_back(std::move(args), std::move(cwd));
    });
    auto started = first.guard->on_build(first.app);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(*started, BuildStep::Continue);

    auto second = launch({{"/opt/bramolet", "Facture été.pdf", "-x", ""}, "/home/marie/Téléchargements"});
    auto handed = std::async(std::launch::async, [&] { return second.guard->on_build(second.app); });

    // The callback runs only from posted work, that is on the UI thread, and
    // the later launch ends only once it has run there.
    ASSERT_TRUE(first.core->wait_for_posts(1)) << "the running instance was asked nothing";
    EXPECT_EQ(handed.wait_for(0s), std::future_status::timeout) << "it ended before the instance took it";
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(first.core->run_next());
    ASSERT_EQ(handed.get().value(), BuildStep::EndProcess);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, (Args{"/opt/bramolet", "Facture été.pdf", "-x", ""}));
    EXPECT_EQ(calls[0].second, "/home/marie/Téléchargements");

    first.guard->on_exit(first.app);
}

TEST_F(SingleInstanceGuard, AfterTheFirstExitsTheNextLaunchIsFirst) {
    auto first = launch({{"/opt/bramolet"}, "/"});
    ASSERT_EQ(first.guard->on_build(first.app).value(), BuildStep::Continue);
    first.guard->on_exit(first.app);

    auto next = launch({{"/opt/bramolet"}, "/"});
    EXPECT_EQ(next.guard->on_build(next.app).value(), BuildStep::Continue);
    auto third = launch({{"/opt/bramolet"}, "/"});
    EXPECT_EQ(hand_over(third, next), BuildStep::EndProcess);
    next.guard->on_exit(next.app);
}

// An instance that was asked to end drops the work posted from then on: it
// must not take a launch whose files it would then never deliver.
TEST_F(SingleInstanceGuard, AnInstanceOnItsWayOutLetsTheLaterLaunchRunOnItsOwn) {
    int calls = 0;
    support::EndingCore *core = nullptr;
    auto first = launch_over(core, {{"/opt/bramolet"}, "/"}, [&](App &, Args, std::string) { ++calls; });
    ASSERT_EQ(first.guard->on_build(first.app).value(), BuildStep::Continue);
    first.app.exit(0);
    auto later = launch({{"/opt/bramolet", "a.pdf"}, "/"});
    auto step = std::async(std::launch::async, [&] { return later.guard->on_build(later.app); });
    ASSERT_TRUE(core->run_next()) << "the running instance was asked nothing";
    EXPECT_EQ(step.get().value(), BuildStep::Continue);
    EXPECT_EQ(calls, 0);
    first.guard->on_exit(first.app);
}

// The loop has ended, so posted work never runs: the launches waiting for
// an answer, and one queued behind them, go on their own once the instance
// lets go of its guard.
TEST_F(SingleInstanceGuard, AnInstanceWhoseLoopHasEndedLetsTheLaterLaunchesGoWhenItReleasesTheGuard) {
    int calls = 0;
    support::FakeCore *core = nullptr;
    auto first = launch_over(
        core, {{"/opt/bramolet"}, "/"}, [&](App &, Args, std::string) { ++calls; }, 60s);
    ASSERT_EQ(first.guard->on_build(first.app).value(), BuildStep::Continue);
    core->drop_posts();
    auto later = launch({{"/opt/bramolet", "a.pdf"}, "/"});
    auto queued = launch({{"/opt/bramolet", "b.pdf"}, "/"});
    auto step = std::async(std::launch::async, [&] { return later.guard->on_build(later.app); });
    auto queued_step = std::async(std::launch::async, [&] { return queued.guard->on_build(queued.app); });
    ASSERT_TRUE(core->wait_for_posts(1)) << "the running instance was asked nothing";
    EXPECT_EQ(step.wait_for(0s), std::future_status::timeout) << "it answered before the instance decided";
    first.guard->on_exit(first.app);
    ASSERT_EQ(step.wait_for(10s), std::future_status::ready) << "the launch still waits";
    EXPECT_EQ(step.get().value(), BuildStep::Continue);
    ASSERT_EQ(queued_step.wait_for(10s), std::future_status::ready) << "the queued launch still waits";
    EXPECT_EQ(queued_step.get().value(), BuildStep::Continue);
    EXPECT_EQ(calls, 0);
}

// The decision is taken before the toolkit starts; a launch that comes
// before the first instance's event loop exists waits for it and is taken.
TEST_F(SingleInstanceGuard, ALaunchBeforeTheLoopExistsWaitsForItAndIsTaken) {
    int calls = 0;
    auto first = launch({{"/opt/bramolet"}, "/"}, [&](App &, Args, std::string) { ++calls; });
    ASSERT_EQ(first.guard->on_prepare(first.app).value(), BuildStep::Continue);
    auto later = launch({{"/opt/bramolet", "a.pdf"}, "/"});
    auto step = std::async(std::launch::async, [&] { return later.guard->on_prepare(later.app); });
    ASSERT_EQ(first.guard->on_build(first.app).value(), BuildStep::Continue);
    ASSERT_TRUE(first.core->run_next());
    EXPECT_EQ(step.get().value(), BuildStep::EndProcess);
    EXPECT_EQ(calls, 1);
    first.guard->on_exit(first.app);
}

} // namespace
} // namespace bramolet::platform
