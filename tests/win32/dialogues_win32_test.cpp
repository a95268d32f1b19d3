// The program's two dialogs as the Win32 backend shows them under wine: the
// update question with the program's own button labels, owned by
// `principale` when it exists, and the failure dialog with the system's OK
// alone. The test reads each dialog from another thread, presses a button
// or closes it, and sees what the program is answered. It relies on wine
// drawing a task dialog's text and buttons as child windows, which it reads
// back; Windows draws them itself, so how they look there is on
// docs/windows-check.md.

#include "platform/dialogs.hpp"
#include "platform/testing.hpp"
#include "platform/win32/win32.hpp"
#include "platform/win32/window-win32.hpp"
#include "updates/mise_a_jour.hpp"
#include "window_settings.hpp"

#include "boites_essai.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace bramolet::platform {
namespace {

using namespace std::chrono_literals;

using test_boxes::class_of;

std::string text_of(HWND window) {
    return win32::utf8_of_wide(test_boxes::text_of(window));
}

// A visible dialog of this process with this title, once there is one.
HWND dialog_titled(const std::string &title, std::chrono::seconds patience) {
    return test_boxes::first_window_where(
        [&](HWND w) {
            return test_boxes::process_of(w) == ::GetCurrentProcessId() && test_boxes::is_visible_dialog(w) &&
                   text_of(w) == title;
        },
        patience);
}

struct Seen {
    bool found = false;
    HWND owner = nullptr;
    std::vector<std::string> buttons;
    std::vector<std::string> texts; // of every other child window
};

void collect(HWND parent, Seen &seen) {
    for (HWND child : test_boxes::windows_where(parent, [](HWND c) { return ::IsWindowVisible(c) != FALSE; }))
        (class_of(child) == L"Button" ? seen.buttons : seen.texts).push_back(text_of(child));
}

HWND button_labelled(HWND dialog, const std::string &label) {
    const auto found = test_boxes::windows_where(
        dialog, [&](HWND child) { return class_of(child) == L"Button" && text_of(child) == label; });
    return found.empty() ? nullptr : found.front();
}

struct Case {
    const char *name;
    MessageDialog dialog;
    bool with_main_window;
    std::vector<std::string> buttons; // as shown, in any order
    std::string press;                // a button's label; empty: the dialog is closed
    bool answer;
};

class Dialogues : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        Builder builder;
        dialogs_ = make_system_dialogs();
        builder.component(dialogs_);
        ShellConfig config;
        // The process number keeps test processes that run side by side from sharing an
        // identifier.
        config.identifier = "fr.bramolet.essai-" + std::to_string(::GetCurrentProcessId()) + ".windows";
        auto built = builder.build(config);
        ASSERT_TRUE(built.has_value()) << built.error().text;
        app_ = *built;
    }

    std::shared_ptr<Dialogs> dialogs_;
    // Empty until `SetUp` has built the application. A failed build is a fatal failure there, so
    // the test body never meets it empty.
    std::optional<App> app_;
};

TEST_P(Dialogues, ShowTheProgramsTextsAndAnswerTrueOnlyForTheConfirmingButton) {
    const Case &c = GetParam();
    HWND main_window = nullptr;
    if (c.with_main_window) {
        auto window = app_->create_window(support::test_window_settings());
        ASSERT_TRUE(window.has_value()) << window.error().text;
        main_window = win32::window_handle(**window);
        ASSERT_NE(main_window, nullptr);
    }

    // The update task waits on a worker thread while the UI thread (this
    // one) runs the dialog.
    auto answer = std::async(std::launch::async, [&] { return dialogs_->blocking_show(*app_, c.dialog); });
    // Everything is read before the button is pressed, because the dialog and its controls are
    // gone once it is answered.
    auto seen = std::async(std::launch::async, [&] {
        Seen s;
        const HWND dialog = dialog_titled(c.dialog.title, 60s);
        if (!dialog) return s;
        s.found = true;
        s.owner = ::GetWindow(dialog, GW_OWNER);
        collect(dialog, s);
        // Messages are posted, not sent, so this task does not wait while the UI thread ends the
        // dialog.
        if (c.press.empty())
            ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        else if (const HWND button = button_labelled(dialog, c.press))
            ::PostMessageW(button, BM_CLICK, 0, 0);
        return s;
    });
    // These 90 s outlast the 60 s the search may take, so a dialog that appears late can still be
    // answered.
    ASSERT_TRUE(test_hooks::run_until(
        *app_, [&] { return answer.wait_for(0s) == std::future_status::ready; }, 90000))
        << "the dialog was not answered";
    const Seen s = seen.get();
    ASSERT_TRUE(s.found) << "no dialog titled " << c.dialog.title;
    EXPECT_EQ(answer.get(), c.answer);

    // When no window was made, `main_window` is still null, so a dialog that asks for an owner is
    // then expected to have none.
    EXPECT_EQ(s.owner, c.dialog.owner ? main_window : nullptr);
    auto buttons = s.buttons;
    auto expected = c.buttons;
    // Children come in the system's own order, so both lists are sorted before they are compared.
    std::ranges::sort(buttons);
    std::ranges::sort(expected);
    EXPECT_EQ(buttons, expected);
    EXPECT_NE(std::ranges::find(s.texts, c.dialog.message), s.texts.end()) << "the message is shown whole";
}

INSTANTIATE_TEST_SUITE_P(Cas, Dialogues,
                         ::testing::Values(Case{"question_installer",
                                                mises_a_jour::question_mise_a_jour("1.4.0"),
                                                true,
                                                {"Installer", "Plus tard"},
                                                "Installer",
                                                true},
                                           Case{"question_plus_tard",
                                                mises_a_jour::question_mise_a_jour("1.4.0"),
                                                true,
                                                {"Installer", "Plus tard"},
                                                "Plus tard",
                                                false},
                                           Case{"question_closed",
                                                mises_a_jour::question_mise_a_jour("1.4.0"),
                                                true,
                                                {"Installer", "Plus tard"},
                                                "",
                                                false},
                                           Case{"question_without_main_window",
                                                mises_a_jour::question_mise_a_jour("2.0.0"),
                                                false,
                                                {"Installer", "Plus tard"},
                                                "Installer",
                                                true},
                                           Case{"failure_ok",
                                                mises_a_jour::dialogue_echec("The signature verification failed"),
                                                true,
                                                {"OK"},
                                                "OK",
                                                true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace bramolet::platform
