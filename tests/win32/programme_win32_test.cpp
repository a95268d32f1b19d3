// The Windows program itself, bramolet.exe beside the engine's loader from
// the SDK, under wine, where the engine's runtime does not exist: the
// program tells the user so in its own words and ends, and a later launch
// still hands its file over to it meanwhile.

#include "boites_essai.hpp"
#include "platform/process.hpp"
#include "platform/win32/win32.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace bramolet::platform {
namespace {

using namespace test_boxes;

std::filesystem::path program() {
    return this_program_file().parent_path() / BRAMOLET_PROGRAMME_RELATIF;
}

DWORD status_of(const Child &child) {
    DWORD status = 0;
    ::GetExitCodeProcess(child.process.get(), &status);
    return status;
}

constexpr const char *expected_notice =
    "Bramolet a besoin du moteur Microsoft Edge WebView2, qui n\u2019est pas install\u00e9 sur cet ordinateur.\n\n"
    "Installez-le depuis l\u2019adresse suivante, puis relancez Bramolet :\n"
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

TEST(ProgrammeSansMoteur, TellsWhereToGetTheEngineThenEndsWithStatusOneWithoutTheFailureReport) {
    Child first = start_program(program(), {});
    ASSERT_TRUE(first.process) << "bramolet.exe did not start";
    const HWND notice = box_of(first.id, 120s);
    ASSERT_NE(notice, nullptr) << "no notice appeared";
    EXPECT_EQ(win32::utf8_of_wide(text_of(notice)), "Bramolet");
    EXPECT_EQ(win32::utf8_of_wide(box_message(notice)), expected_notice);
    const auto buttons = visible_buttons(notice);
    ASSERT_EQ(buttons.size(), 1u);

    // Meanwhile the program is the running instance: a later launch hands
    // its file over and ends at once.
    const auto file = this_program_file().parent_path() / L"remis.pdf";
    std::ofstream(file) << "%PDF";
    Child later = start_program(program(), {file.native()});
    ASSERT_TRUE(later.process);
    ASSERT_EQ(::WaitForSingleObject(later.process.get(), 60000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the later launch did not end";
    EXPECT_EQ(status_of(later), 0u) << "the later launch did not hand over";
    EXPECT_EQ(box_of(later.id, 0s), nullptr) << "the later launch showed a box of its own";

    ::PostMessageW(buttons[0], BM_CLICK, 0, 0);
    // No report follows the notice: once it is closed, the program ends.
    ASSERT_EQ(::WaitForSingleObject(first.process.get(), 60000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the program did not end once the notice was closed (another box?)";
    EXPECT_EQ(status_of(first), 1u);
    std::filesystem::remove(file);
}

} // namespace
} // namespace bramolet::platform
