// The report of a start that failed, as the user meets it: the program's
// start-up (demarrage_rate-win32.cpp) shows the system's error box under
// wine, the test reads it from outside the process, closes it as the user
// would, and the program then ends with status 1.

#include "boites_essai.hpp"
#include "configuration_generee.hpp"
#include "platform/process.hpp"
#include "platform/win32/win32.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace bramolet::platform {
namespace {

using namespace std::chrono_literals;
using namespace test_boxes;

// The program is looked for beside the test's own executable, so both must be built into the same
// directory. An empty text still travels as a quoted empty argument, so the program does not take
// its early exit with status 2.
Child start_failing_program(const std::string &error_text) {
    return start_program(this_program_file().parent_path() / L"demarrage_rate.exe", {win32::wide_of_utf8(error_text)});
}

// The wording is spelled out here, so a change to the program's report needs the same change here;
// only the site's host comes from the generated configuration.
std::string expected_text(const std::string &error_text) {
    return "Bramolet n'a pas pu d\u00e9marrer (" + error_text +
           ").\n\nRed\u00e9marrez l'ordinateur, puis r\u00e9installez Bramolet depuis " +
           std::string(configuration::hote_site) +
           " si le probl\u00e8me persiste. Vous pouvez aussi utiliser Bramolet dans votre navigateur.";
}

// Each way out sends the box a different message, and all three must lead to the same exit status.
enum class Dismissal { OkButton, CloseButton, Escape };

struct Case {
    const char *name;
    std::string error_text;
    Dismissal dismissal;
};

class FailedStart : public ::testing::TestWithParam<Case> {};

// The box is first read in full and only then dismissed, since its texts and buttons are gone once
// it closes.
TEST_P(FailedStart, ShowsTheFrenchReportAndEndsWithStatusOneOnceClosed) {
    const Case &c = GetParam();
    Child child = start_failing_program(c.error_text);
    ASSERT_TRUE(child.process) << "demarrage_rate.exe did not start";
    const HWND box = box_of(child.id, 60s);
    ASSERT_NE(box, nullptr) << "no box appeared";
    // A wait of zero milliseconds is a poll: WAIT_TIMEOUT means that the process is still running
    // behind its box.
    EXPECT_EQ(::WaitForSingleObject(child.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the program must wait for the user";

    EXPECT_EQ(win32::utf8_of_wide(text_of(box)), "Bramolet");
    EXPECT_EQ(win32::utf8_of_wide(box_message(box)), expected_text(c.error_text));
    EXPECT_TRUE(shows_an_icon(box)) << "the box shows an icon";
    const auto buttons = visible_buttons(box);
    // This has to be an ASSERT, because buttons[0] is read below and an empty list must end the
    // test here.
    ASSERT_EQ(buttons.size(), 1u) << "one button alone";
    EXPECT_EQ(::GetDlgCtrlID(buttons[0]), IDOK);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), nullptr) << "no owner window";

    // The messages are posted, not sent, so the test does not block inside the other process's
    // handling of them.
    switch (c.dismissal) {
    case Dismissal::OkButton:
        ::PostMessageW(buttons[0], BM_CLICK, 0, 0);
        break;
    case Dismissal::CloseButton:
        ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case Dismissal::Escape:
        // What the dialog manager makes of the Escape key.
        ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        break;
    }
    // The exit code means something only after this wait: for a running process GetExitCodeProcess
    // gives STILL_ACTIVE (259).
    ASSERT_EQ(::WaitForSingleObject(child.process.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the program did not end once the box was closed";
    DWORD status = 0;
    ::GetExitCodeProcess(child.process.get(), &status);
    EXPECT_EQ(status, 1u);
}

// The error texts also try the way through the command line: nothing at all, a line break, then
// double quotes, which quoted() escapes, with a character outside the Latin script.
INSTANTIATE_TEST_SUITE_P(
    Cas, FailedStart,
    ::testing::Values(Case{"empty_text_ok_button", "", Dismissal::OkButton},
                      Case{"line_breaks_close_button", "premi\u00e8re ligne\nseconde ligne", Dismissal::CloseButton},
                      Case{"quotes_escape", "composant \"principal\" : \u00e9chec d'initialisation \u6587",
                           Dismissal::Escape}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace bramolet::platform
