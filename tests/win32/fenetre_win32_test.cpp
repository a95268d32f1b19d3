// The window `principale` of the Win32 backend, made by the program's own
// set-up hook under wine on a 1600 x 1000 Xvfb screen: its size and limits,
// its background, its fit to the screen, the window-state store, its states,
// the close request and the title bar's colours.

#include "platform/testing.hpp"
#include "platform/win32/win32.hpp"
#include "platform/win32/window-win32.hpp"
#include "platform/window_state.hpp"
#include "shell/configuration.hpp"
#include "shell/etats.hpp"
#include "shell/fenetre.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;

// Drives the program's main window through its real set-up hook and compares what the system
// reports with what the program intends. A test first writes the saved window state or the system
// theme, because both are read while `start` builds the application and makes the window. It then
// acts through the `Window` interface or raw window messages, and runs the application's loop
// where an effect arrives later. Title bar colours are seen through a replacement for the system's
// attribute call, which records its arguments. The fixture restores the user's theme and deletes
// its data directory after each test.
constexpr const wchar_t *personalize_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// A DWORD: the cases below take 1 as light, 0 as dark, and a missing value as light.
constexpr const wchar_t *light_value = L"AppsUseLightTheme";
// The upper bound for each wait on the application's loop; a wait ends as soon as its condition
// holds.
constexpr int patience_ms = 20000;

// What the window asked of the window manager.
struct AttributeCall {
    HWND window;
    DWORD attribute;
    DWORD value;
    DWORD size;
    // Lets whole lists of calls be compared with EXPECT_EQ.
    bool operator==(const AttributeCall &) const = default;
};
// Guards `calls`, which is both written and copied under it.
std::mutex calls_mutex;
std::vector<AttributeCall> calls;

// Takes the place of the system call and reports success. The value is read only when it has the
// size of a DWORD; for another size 0xFFFFFFFF is stored, so that no bytes beyond the caller's
// value are touched, and the recorded size shows the difference.
HRESULT WINAPI record_attribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    std::lock_guard lock(calls_mutex);
    calls.push_back({window, attribute, size == sizeof(DWORD) ? *static_cast<const DWORD *>(value) : 0xFFFFFFFF, size});
    return S_OK;
}

// Returns a copy, so a list taken at one moment is not changed by later calls.
std::vector<AttributeCall> recorded() {
    std::lock_guard lock(calls_mutex);
    return calls;
}

// Empty when the value is missing, is not a DWORD or cannot be read.
std::optional<DWORD> read_theme() {
    DWORD value = 0, size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, personalize_key, light_value, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// An empty argument deletes the value, so handing back what `read_theme` returned also restores a
// value that was absent.
void write_theme(std::optional<DWORD> light) {
    if (light)
        ::RegSetKeyValueW(HKEY_CURRENT_USER, personalize_key, light_value, REG_DWORD, &*light, sizeof(DWORD));
    else
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize_key, light_value);
}

// The work area is the monitor without the taskbar and docked bars. The structure's size must be
// set before the call, or the call fails.
RECT work_area_of(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

SIZE client_size(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

class Principale : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number gives each test process its own data directory, which `TearDown` can
        // then delete whole.
        identifier_ = "fr.bramolet.essai-" + std::to_string(::GetCurrentProcessId()) + ".windows";
        auto paths = resolve_paths(identifier_);
        ASSERT_TRUE(paths.has_value()) << paths.error().text;
        data_ = paths->data_dir;
        fs::create_directories(data_);
        // Remembered before a test changes it: the value is the user's own registry setting, not a
        // copy.
        theme_before_ = read_theme();
        // Installed before any window is made, so the calls at creation are recorded too.
        win32::set_window_attribute_call(record_attribute);
    }
    void TearDown() override {
        win32::set_window_attribute_call(nullptr);
        write_theme(theme_before_);
        // A directory that cannot be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(data_, ignored);
    }

    void write_state(const std::string &json) { std::ofstream(data_ / ".window-state.json", std::ios::binary) << json; }
    // What the end of the event loop writes with the store: the window's entry.
    std::optional<WindowStateEntry> saved_at_exit() {
        store_->on_exit(*app_);
        return saved();
    }
    // The window's entry in the state file as it is now.
    std::optional<WindowStateEntry> saved() {
        std::ifstream file(data_ / ".window-state.json", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto saved = parse_window_states(text);
        const auto found = saved.find("principale");
        if (found == saved.end()) return std::nullopt;
        return found->second;
    }
    static std::string state(int width, int height, int x, int y, bool maximized = false) {
        std::ostringstream json;
        json << R"({"principale":{"width":)" << width << R"(,"height":)" << height << R"(,"x":)" << x << R"(,"y":)" << y
             << R"(,"prev_x":)" << x << R"(,"prev_y":)" << y << R"(,"maximized":)" << (maximized ? "true" : "false")
             << R"(,"visible":true,"decorated":true,"fullscreen":false}})";
        return json.str();
    }

    // The program's application with the window-state store, and its set-up
    // hook run as the event loop runs it.
    void start() {
        Builder builder;
        store_ = std::make_shared<WindowStateStore>(".window-state.json");
        builder.component(store_);
        shell::gerer_etats(builder);
        builder.setup(shell::mise_en_place);
        ShellConfig config = shell::configuration_shell();
        config.identifier = identifier_;
        auto built = builder.build(config);
        ASSERT_TRUE(built.has_value()) << built.error().text;
        app_ = *built;
        auto setup = test_hooks::run_setup(*app_);
        ASSERT_TRUE(setup.has_value()) << setup.error().text;
        window_ = app_->window(shell::label_principale);
        ASSERT_NE(window_, nullptr);
        handle_ = win32::window_handle(*window_);
        ASSERT_NE(handle_, nullptr);
        // Run again on a scaled screen (EcranAgrandi below): every size here
        // is then that screen's.
        if (const char *expected = std::getenv("BRAMOLET_ECHELLE_ATTENDUE")) {
            ASSERT_EQ(scale(), std::atof(expected)) << "the window is not at the screen's scale";
        }
        settle();
    }

    // Lets the window take its place and paint: every message waiting is
    // handled, and the window answers one of its own after them.
    void settle() {
        ::UpdateWindow(handle_);
        bool answered = false;
        app_->post([&] { answered = true; });
        ASSERT_TRUE(test_hooks::run_until(
            *app_, [&] { return answered; }, patience_ms));
    }

    // The program asks the page first; the fake engine's page runs no
    // script and never answers, so the user asks a second time, which closes.
    void close_without_the_pages_answer() {
        test_hooks::request_close(*window_);
        test_hooks::request_close(*window_);
    }

    double scale() const { return window_->scale_factor().value_or(1.0); }
    // From logical to physical pixels, rounded to the nearest: at a scale of 1.5, 1320 becomes
    // 1980.
    int physical(double logical) const { return static_cast<int>(std::lround(logical * scale())); }

    // The coordinates are physical pixels from the client area's top left corner. The device
    // context is borrowed and must be released.
    COLORREF pixel(int x, int y) const {
        const HDC dc = ::GetDC(handle_);
        const COLORREF colour = ::GetPixel(dc, x, y);
        ::ReleaseDC(handle_, dc);
        return colour;
    }

    std::string identifier_;
    fs::path data_;
    // Empty when the value did not exist, in which case `TearDown` deletes it again.
    std::optional<DWORD> theme_before_;
    std::shared_ptr<WindowStateStore> store_;
    std::optional<App> app_;
    std::shared_ptr<Window> window_;
    HWND handle_ = nullptr;
};

TEST_F(Principale, HasTheProgramsTitleSizeLimitsAndLightBackground) {
    // The theme must be set before `start`, because the background is chosen when the window is
    // made.
    write_theme(1);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(window_->title().value_or(""), "Bramolet");
    EXPECT_TRUE(::IsWindowVisible(handle_));
    const SIZE inner = client_size(handle_);
    EXPECT_EQ(inner.cx, physical(1320));
    EXPECT_EQ(inner.cy, physical(880));
    EXPECT_EQ(pixel(10, 10), RGB(245, 245, 247));
    // The corner opposite the first pixel, to show that the colour fills the client area and not
    // just its beginning.
    EXPECT_EQ(pixel(inner.cx - 5, inner.cy - 5), RGB(245, 245, 247));

    // Smaller than the minimum is refused by the window itself; larger is free.
    ::SetWindowPos(handle_, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    // The request was for an outer size of 300 x 200, yet the client area stops at the minimum of
    // 820 x 560 logical pixels.
    EXPECT_EQ(client_size(handle_).cx, physical(820));
    EXPECT_EQ(client_size(handle_).cy, physical(560));
    ASSERT_TRUE(window_->set_size({1000, 700}).has_value());
    EXPECT_EQ(client_size(handle_).cx, physical(1000));
    EXPECT_EQ(client_size(handle_).cy, physical(700));
}

TEST_F(Principale, ARestoredSizeLargerThanTheScreenIsShrunkToTheWorkAreaLessFortyAndCentred) {
    write_state(state(3000, 2000, 0, 0));
    ASSERT_NO_FATAL_FAILURE(start());
    const RECT area = work_area_of(handle_);
    const SIZE inner = client_size(handle_);
    // The margin of 40 is in logical pixels, hence the division before and the scaling after. A
    // work area 1600 wide gives 1560 at a scale of 1, and 1540 at 1.5.
    EXPECT_EQ(inner.cx, physical((area.right - area.left) / scale() - 40));
    EXPECT_EQ(inner.cy, physical((area.bottom - area.top) / scale() - 40));
    RECT outer{};
    ::GetWindowRect(handle_, &outer);
    // It is the outer frame that is centred. One pixel of tolerance allows for halving an odd
    // difference.
    EXPECT_NEAR((outer.left + outer.right) / 2.0, (area.left + area.right) / 2.0, 1.0);
    EXPECT_NEAR((outer.top + outer.bottom) / 2.0, (area.top + area.bottom) / 2.0, 1.0);
}

TEST_F(Principale, ARestoredStateThatFitsIsAppliedAsItIs) {
    write_state(state(900, 640, 70, 50));
    ASSERT_NO_FATAL_FAILURE(start());
    const SIZE inner = client_size(handle_);
    // The saved size is that of the client area in logical pixels, while the saved place below is
    // the corner of the outer frame.
    EXPECT_EQ(inner.cx, physical(900));
    EXPECT_EQ(inner.cy, physical(640));
    RECT outer{};
    ::GetWindowRect(handle_, &outer);
    EXPECT_EQ(outer.left, 70);
    EXPECT_EQ(outer.top, 50);
    EXPECT_FALSE(::IsZoomed(handle_));
}

TEST_F(Principale, ARestoredMaximizedWindowShowsMaximized) {
    write_state(state(900, 640, 70, 50, true));
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(::IsZoomed(handle_));
    EXPECT_TRUE(window_->is_maximized().value_or(false));
    EXPECT_TRUE(::IsWindowVisible(handle_));
}

TEST_F(Principale, MaximizeToggleAndBringForward) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(window_->set_maximized(true).has_value());
    EXPECT_TRUE(::IsZoomed(handle_));
    ASSERT_TRUE(window_->toggle_maximize().has_value());
    EXPECT_FALSE(::IsZoomed(handle_));
    // The fallback is the wrong answer on purpose: if the state cannot be read, the check fails.
    EXPECT_FALSE(window_->is_maximized().value_or(true));

    ::ShowWindow(handle_, SW_MINIMIZE);
    // Fatal, because bringing forward a window that was never minimized would prove nothing.
    ASSERT_TRUE(::IsIconic(handle_));
    ASSERT_TRUE(window_->bring_forward().has_value());
    EXPECT_FALSE(::IsIconic(handle_));
    EXPECT_TRUE(::IsWindowVisible(handle_));
}

TEST_F(Principale, AClosePreventedByTheHookKeepsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(start());
    int requests = 0;
    ASSERT_TRUE(window_
                    ->on_window_event([&](NativeWindow &, WindowEvent event) {
                        if (event == WindowEvent::CloseRequested) ++requests;
                        return CloseDecision::Prevent;
                    })
                    .has_value());
    test_hooks::request_close(*window_);
    ASSERT_TRUE(test_hooks::run_until(
        *app_, [&] { return requests == 1; }, patience_ms));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(::IsWindow(handle_));
    EXPECT_TRUE(::IsWindowVisible(handle_));
    EXPECT_TRUE(window_->alive());
    EXPECT_EQ(app_->window(shell::label_principale), window_);
    EXPECT_FALSE(test_hooks::exit_requested(*app_).has_value());
}

TEST_F(Principale, AClosedWindowEndsTheProgramAndItsPlaceIsSaved) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(window_->set_size({900, 600}).has_value());
    ASSERT_TRUE(window_->set_position({120, 90}).has_value());
    // The program's own hook.
    close_without_the_pages_answer();
    ASSERT_TRUE(test_hooks::run_until(
        *app_, [&] { return !::IsWindow(handle_); }, patience_ms));
    EXPECT_FALSE(window_->alive());
    EXPECT_EQ(app_->window(shell::label_principale), nullptr);
    ASSERT_TRUE(test_hooks::run_until(
        *app_, [&] { return test_hooks::exit_requested(*app_).has_value(); }, patience_ms));
    EXPECT_EQ(test_hooks::exit_requested(*app_), 0);

    const auto entry = saved_at_exit();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->width, 900);
    EXPECT_EQ(entry->height, 600);
    EXPECT_EQ(entry->x, 120);
    EXPECT_EQ(entry->y, 90);
    EXPECT_FALSE(entry->maximized);
    EXPECT_TRUE(entry->decorated);
}

// A logoff, a shutdown or a restart for Windows' own updates: the page is not
// asked (the session would not wait for it; without a page, asking would
// have closed the window at once), and the window's place is written before
// WM_ENDSESSION returns, after which Windows may end the process.
TEST_F(Principale, TheSessionsEndWritesThePlaceBeforeItReturnsWithoutAskingThePage) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(window_->set_size({900, 600}).has_value());
    ASSERT_TRUE(window_->set_position({120, 90}).has_value());
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(::SendMessageW(handle_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_TRUE(::IsWindow(handle_));
    EXPECT_FALSE(test_hooks::exit_requested(*app_).has_value());
    EXPECT_FALSE(saved());

    ::SendMessageW(handle_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    const auto entry = saved();
    ASSERT_TRUE(entry) << "nothing written when WM_ENDSESSION returned";
    EXPECT_EQ(entry->width, 900);
    EXPECT_EQ(entry->height, 600);
    EXPECT_EQ(entry->x, 120);
    EXPECT_EQ(entry->y, 90);
    EXPECT_EQ(test_hooks::exit_requested(*app_), 0);
}

// Closed while minimized (from the taskbar, or at a session's end), the
// window saves the place it would come back to, not Windows' -32000, and
// whether it comes back maximized.
struct CasReduite {
    const char *name;
    bool maximized_first;
};

class Reduite : public Principale, public ::testing::WithParamInterface<CasReduite> {};

TEST_P(Reduite, ClosedWhileMinimizedItSavesWhereItComesBack) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(window_->set_size({900, 600}).has_value());
    ASSERT_TRUE(window_->set_position({120, 90}).has_value());
    ASSERT_NO_FATAL_FAILURE(settle());
    if (GetParam().maximized_first) {
        ASSERT_TRUE(window_->set_maximized(true).has_value());
        ASSERT_TRUE(test_hooks::run_until(
            *app_, [&] { return window_->is_maximized().value_or(false); }, patience_ms));
    }
    ::ShowWindow(handle_, SW_MINIMIZE);
    ASSERT_TRUE(test_hooks::run_until(
        *app_, [&] { return ::IsIconic(handle_) != FALSE; }, patience_ms));
    close_without_the_pages_answer();
    ASSERT_TRUE(test_hooks::run_until(
        *app_, [&] { return !::IsWindow(handle_); }, patience_ms));
    const auto entry = saved_at_exit();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->maximized, GetParam().maximized_first);
    EXPECT_EQ(entry->width, 900);
    EXPECT_EQ(entry->height, 600);
    EXPECT_EQ(entry->x, 120);
    EXPECT_EQ(entry->y, 90);
}

INSTANTIATE_TEST_SUITE_P(Etats, Reduite, ::testing::Values(CasReduite{"normal", false}, CasReduite{"maximized", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Moved to a screen of another scale, the window takes the rectangle the
// system suggests for it there.
TEST_F(Principale, MovedToAScreenOfAnotherScaleItTakesTheSuggestedRectangle) {
    ASSERT_NO_FATAL_FAILURE(start());
    RECT suggested{200, 150, 200 + 1500, 150 + 1000};
    ::SendMessageW(handle_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT now{};
    ASSERT_TRUE(::GetWindowRect(handle_, &now));
    EXPECT_EQ(now.left, suggested.left);
    EXPECT_EQ(now.top, suggested.top);
    EXPECT_EQ(now.right, suggested.right);
    EXPECT_EQ(now.bottom, suggested.bottom);
}

// A session end that another program cancelled changes nothing.
TEST_F(Principale, ACancelledSessionEndKeepsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(start());
    ::SendMessageW(handle_, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(::IsWindow(handle_));
    EXPECT_FALSE(test_hooks::exit_requested(*app_).has_value());
    EXPECT_FALSE(saved());
}

// Resized and moved, then maximized, then closed, all in one session with no
// file yet: the saved geometry is the one it had just before maximizing.
TEST_F(Principale, AWindowResizedThenMaximizedKeepsItsNewNormalGeometry) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(window_->set_size({900, 600}).has_value());
    ASSERT_TRUE(window_->set_position({120, 90}).has_value());
    ASSERT_TRUE(window_->set_maximized(true).has_value());
    ASSERT_TRUE(test_hooks::run_until(
        *app_, [&] { return window_->is_maximized().value_or(false); }, patience_ms));
    close_without_the_pages_answer();
    ASSERT_TRUE(test_hooks::run_until(
        *app_, [&] { return !::IsWindow(handle_); }, patience_ms));
    const auto entry = saved_at_exit();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->maximized);
    EXPECT_EQ(entry->width, 900);
    EXPECT_EQ(entry->height, 600);
    EXPECT_EQ(entry->x, 120);
    EXPECT_EQ(entry->y, 90);
}

struct ThemeCase {
    const char *name;
    // Empty means that the value is deleted, as on a system where it was never set.
    std::optional<DWORD> apps_use_light_theme;
    DWORD caption;
    DWORD text;
    // Chosen once at creation, which is why it has no counterpart for after the change.
    COLORREF background;
    std::optional<DWORD> switched_to; // the theme after a change
    DWORD caption_after;
    DWORD text_after;
};

class TitleBar : public Principale, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(TitleBar, TakesTheColoursOfTheSystemThemeAtCreationAndOnEachChange) {
    const ThemeCase &c = GetParam();
    write_theme(c.apps_use_light_theme);
    ASSERT_NO_FATAL_FAILURE(start());
    const auto at_creation = recorded();
    // Attribute 35 carries the caption's colour and 36 the text's, in this order and each 4 bytes
    // long. The exact comparison also rules out any further call at creation.
    EXPECT_EQ(at_creation, (std::vector<AttributeCall>{{handle_, 35, c.caption, 4}, {handle_, 36, c.text, 4}}));
    EXPECT_EQ(pixel(10, 10), c.background);

    write_theme(c.switched_to);
    ::SendMessageW(handle_, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    // SendMessageW returns only after the window has handled the message, so the new calls are
    // already recorded and no loop need run.
    const auto after = recorded();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[2], (AttributeCall{handle_, 35, c.caption_after, 4}));
    EXPECT_EQ(after[3], (AttributeCall{handle_, 36, c.text_after, 4}));
    // The background stays as it was made.
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(pixel(10, 10), c.background);

    // Another setting changing is not a theme change.
    ::SendMessageW(handle_, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    // Still four: two from creation and two from the theme change, none from "intl".
    EXPECT_EQ(recorded().size(), 4u);
}

// Colours are written 0x00BBGGRR, so 0x00F7F5F5 is RGB(245, 245, 247), the light background. The
// dark theme uses the same value for its text.
constexpr DWORD light_caption = 0x00F7F5F5, light_text = 0x001F1D1D;
constexpr DWORD dark_caption = 0x00000000, dark_text = 0x00F7F5F5;

// The cases switch in both directions and also go from and to a missing value, which must look the
// same as the light theme.
INSTANTIATE_TEST_SUITE_P(Themes, TitleBar,
                         ::testing::Values(ThemeCase{"dark_then_light", 0, dark_caption, dark_text, RGB(0, 0, 0), 1,
                                                     light_caption, light_text},
                                           ThemeCase{"light_then_dark", 1, light_caption, light_text,
                                                     RGB(245, 245, 247), 0, dark_caption, dark_text},
                                           ThemeCase{"unknown_then_dark", std::nullopt, light_caption, light_text,
                                                     RGB(245, 245, 247), 0, dark_caption, dark_text},
                                           ThemeCase{"dark_then_unknown", 0, dark_caption, dark_text, RGB(0, 0, 0),
                                                     std::nullopt, light_caption, light_text}),
                         [](const auto &info) { return std::string(info.param.name); });

// Red goes to the low byte and blue to the third: 0x12, 0x34, 0x56 becomes 0x00563412. The fourth
// component is dropped, as both 255 and 0 leave the high byte zero.
TEST(ColourValue, IsBlueGreenRedFromTheHighByteDown) {
    EXPECT_EQ(win32::colour_value({0x1D, 0x1D, 0x1F, 255}), 0x001F1D1Du);
    EXPECT_EQ(win32::colour_value({0x12, 0x34, 0x56, 0}), 0x00563412u);
}

// On a screen scaled to 150 % (144 DPI): the system reads the scale once per
// process, so this program's window tests run again in a process of their
// own with the screen so set, each checking that the window is at 1.5 and
// measuring its sizes (900 x 600 fits that screen), the fit to the screen
// and the saved place in that screen's units. Wine takes the scale from "LogPixels", as Windows takes
// the system's DPI; a real Windows machine's screens of different scales
// are on the written check list.
TEST(EcranAgrandi, TheWindowsSizesFitAndSavedPlaceHoldAt150Percent) {
    constexpr const wchar_t *desktop = L"Control Panel\\Desktop";
    DWORD before = 0, size = sizeof before;
    const bool had = ::RegGetValueW(HKEY_CURRENT_USER, desktop, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &before,
                                    &size) == ERROR_SUCCESS;
    const DWORD scaled = 144;
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, desktop, L"LogPixels", REG_DWORD, &scaled, sizeof scaled),
              ERROR_SUCCESS);
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The program's default size does not fit a 1080-pixel screen at 150 %
    // (the fit to the screen's own test covers that); the others hold as they are.
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=Principale.*:-Principale.HasTheProgramsTitleSizeLimits*";
    ::SetEnvironmentVariableW(L"BRAMOLET_ECHELLE_ATTENDUE", L"1.5");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const bool ran =
        ::CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
    ::SetEnvironmentVariableW(L"BRAMOLET_ECHELLE_ATTENDUE", nullptr);
    DWORD status = 1;
    if (ran) {
        ::WaitForSingleObject(started.hProcess, 100'000);
        ::GetExitCodeProcess(started.hProcess, &status);
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
    }
    if (had)
        ::RegSetKeyValueW(HKEY_CURRENT_USER, desktop, L"LogPixels", REG_DWORD, &before, sizeof before);
    else
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, desktop, L"LogPixels");
    ASSERT_TRUE(ran);
    EXPECT_EQ(status, 0u) << "some window tests failed at 150 % (their output is above)";
}

} // namespace
} // namespace bramolet::platform
