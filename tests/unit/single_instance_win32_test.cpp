// The Windows single-instance guard between real processes: the first
// instance's message window and mutex, a later launch started as a separate
// program (seconde_instance-win32.cpp) with its own command line.

#include "ending_core.hpp"
#include "fake_core.hpp"
#include "platform/process.hpp"
#include "platform/single_instance-win32.hpp"
#include "platform/single_instance.hpp"
#include "platform/win32/win32.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace bramolet::platform {
namespace {

namespace win = single_instance_win32;
using Args = std::vector<std::string>;
using namespace std::string_literals;

// One identifier per test process: tests of several processes at once
// never share a guard.
std::string test_identifier() {
    return "fr.bramolet.essai-" + std::to_string(::GetCurrentProcessId()) + ".windows";
}

// A command-line argument quoted for CommandLineToArgvW: no argument here
// holds a quote, so quoting the whole is enough.
std::wstring quoted(const std::string &arg) {
    return L"\"" + win32::wide_of_utf8(arg) + L"\"";
}

struct Launched {
    std::string program;
    DWORD status = 0;
};

// The tests' own program (seconde_instance-win32.cpp).
std::filesystem::path helper_program() {
    return this_program_file().parent_path() / L"seconde_instance.exe";
}

// Starts the tests' own program in `cwd` with `args`; empty if it could not start.
win32::Handle start_helper(const std::filesystem::path &cwd, const Args &args) {
    const auto program = helper_program();
    std::wstring command = L"\"" + program.native() + L"\"";
    for (const auto &arg : args)
        command += L" " + quoted(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &startup,
                          &started))
        return {};
    ::CloseHandle(started.hThread);
    return win32::Handle(started.hProcess);
}

// Waits up to `patience` for the end of `process`; its status, or 1001.
DWORD status_at_end(const win32::Handle &process, DWORD patience = 30000) {
    DWORD status = 1001;
    if (::WaitForSingleObject(process.get(), patience) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.get(), &status);
    return status;
}

// Runs the later launch in `cwd` with `args` after the identifier, and waits for its end.
Launched launch_second(const std::filesystem::path &cwd, const Args &args) {
    Args command{test_identifier()};
    command.insert(command.end(), args.begin(), args.end());
    const auto process = start_helper(cwd, command);
    const std::string program = win32::utf8_of_wide(helper_program().native());
    if (!process) return {program, 1000};
    return {program, status_at_end(process)};
}

// Looks until `found` holds something, 30 s at most.
template <class F> bool patiently(F found) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!found()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::Sleep(20);
    }
    return true;
}

class WindowsGuard : public ::testing::Test {
protected:
    struct Call {
        Args args;
        std::string cwd;
    };

    static ShellConfig test_config() {
        ShellConfig config;
        config.identifier = test_identifier();
        return config;
    }
    void TearDown() override { guard_->on_exit(app_); }

    HWND message_window() const {
        const auto names = win::guard_names(config_.identifier);
        return ::FindWindowExW(HWND_MESSAGE, nullptr, names.window_class.c_str(), names.window_title.c_str());
    }

    ShellConfig config_ = test_config();
    support::FakeCore *core_ = nullptr;
    App app_ = support::make_fake_app(core_, config_);
    std::vector<Call> calls_;
    // The first instance, as a program started without arguments from C:\.
    std::shared_ptr<SingleInstance> guard_ = std::make_shared<SingleInstance>(
        LaunchInfo{{"bramolet.exe"}, "C:\\"}, [this](App &, Args args, std::string cwd) {
            calls_.push_back({std::move(args), std::move(cwd)});
        });
};

TEST_F(WindowsGuard, TheWindowAndMutexCarryTheIdentifiersNames) {
    const auto names = win::guard_names("fr.bramolet.windows");
    EXPECT_EQ(names.mutex, L"fr.bramolet.windows-sim");
    EXPECT_EQ(names.window_class, L"fr.bramolet.windows-sic");
    EXPECT_EQ(names.window_title, L"fr.bramolet.windows-siw");

    EXPECT_EQ(message_window(), nullptr);
    ASSERT_EQ(guard_->on_build(app_).value(), BuildStep::Continue);
    EXPECT_NE(message_window(), nullptr);
    auto mutex = win::take_mutex(win::guard_names(config_.identifier).mutex);
    ASSERT_TRUE(mutex.has_value());
    EXPECT_FALSE(mutex->has_value()) << "the first instance holds the mutex";
}

TEST_F(WindowsGuard, ALaterProgramHandsItsDirectoryAndArgumentsOverAndEndsWithZero) {
    ASSERT_EQ(guard_->on_build(app_).value(), BuildStep::Continue);
    TempDir temp;
    const auto cwd = temp.path() / L"Mes documents \u00e9t\u00e9 \u6587";
    std::filesystem::create_directory(cwd);
    const Args args{"C:\\a b\\c.pdf", "Relev\u00e9 de compte.pdf", "\u00e9\u6587", "-x", ""};

    // The later program ends once the running instance's UI thread took it.
    auto ended = std::async(std::launch::async, [&] { return launch_second(cwd, args); });
    ASSERT_TRUE(core_->run_next());
    const auto second = ended.get();
    EXPECT_EQ(second.status, 0u);
    ASSERT_EQ(calls_.size(), 1u);
    Args expected{second.program, test_identifier()};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(calls_[0].args, expected);
    EXPECT_EQ(calls_[0].cwd, win32::utf8_of_wide(cwd.native()));
}

// A later program that reaches an instance already asked to end: the
// instance drops what it has not taken, so the launch must not end as if it
// had been, and runs on its own.
TEST_F(WindowsGuard, AnInstanceOnItsWayOutLetsALaterProgramRunOnItsOwn) {
    support::EndingCore *core = nullptr;
    calls_.clear();
    App app = support::make_ending_app(core, config_);
    auto guard = std::make_shared<SingleInstance>(LaunchInfo{{"bramolet.exe"}, "C:\\"},
                                                  [this](App &, Args args, std::string cwd) {
                                                      calls_.push_back({std::move(args), std::move(cwd)});
                                                  });
    ASSERT_EQ(guard->on_build(app).value(), BuildStep::Continue);
    app.exit(0);
    TempDir temp;
    auto second = std::async(std::launch::async, [&] { return launch_second(temp.path(), {"a.pdf"}); });
    ASSERT_TRUE(core->run_next()) << "the running instance was asked nothing";
    EXPECT_EQ(second.get().status, 3u);
    EXPECT_TRUE(calls_.empty());
    guard->on_exit(app);
}

TEST_F(WindowsGuard, WithoutTheFirstInstancesWindowALaterLaunchGoesOnOnceTheWaitIsOver) {
    // The mutex taken, and no window ever: nobody to hand over to.
    auto mutex = win::take_mutex(win::guard_names(config_.identifier).mutex);
    ASSERT_TRUE(mutex.has_value() && mutex->has_value());
    TempDir temp;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(launch_second(temp.path(), {"a.pdf"}).status, 3u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, listener_wait) << "it did not wait for the window";
}

// Files opened together start one program each at the same moment: the
// first has its mutex a moment before its window. A later launch that finds
// the mutex taken and no window waits for the window and hands over,
// instead of running as one more instance.
TEST_F(WindowsGuard, ALaterProgramWaitsForAWindowThatComesAMomentAfterTheMutex) {
    TempDir temp;
    const auto record = temp.path() / L"recu";
    const auto first =
        start_helper(temp.path(), {"--ecoute-apres", test_identifier(), "3000", win32::utf8_of_wide(record.native())});
    ASSERT_TRUE(first) << "the slow first instance did not start";
    // Whatever fails below, it does not outlive the test.
    const std::unique_ptr<const win32::Handle, void (*)(const win32::Handle *)> ending(
        &first, [](const win32::Handle *process) { ::TerminateProcess(process->get(), 1); });
    const auto mutex_name = win::guard_names(config_.identifier).mutex;
    ASSERT_TRUE(patiently([&] { return win32::Handle(::OpenMutexW(SYNCHRONIZE, FALSE, mutex_name.c_str())); }))
        << "the slow first instance did not take the mutex";

    const Args args{"C:\\a b\\c.pdf", "Relev\u00e9 de compte.pdf"};
    const auto second = launch_second(temp.path(), args);
    EXPECT_EQ(second.status, 0u) << "the later launch did not hand over";
    ASSERT_EQ(status_at_end(first, 90000), 0u) << "the slow first instance took no launch";
    std::ifstream file(record, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const auto received = decode_launch_message(bytes);
    ASSERT_TRUE(received) << "the record holds no launch";
    Args expected{second.program, test_identifier()};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(received->args, expected);
    EXPECT_EQ(received->cwd, win32::utf8_of_wide(temp.path().native()));
}

struct Sent {
    const char *name;
    ULONG_PTR kind;
    std::string bytes;
};

TEST_F(WindowsGuard, MessagesOfAnotherKindOrMalformedAreIgnored) {
    ASSERT_EQ(guard_->on_build(app_).value(), BuildStep::Continue);
    const HWND window = message_window();
    ASSERT_NE(window, nullptr);
    const std::vector<Sent> ignored{
        {"another kind", win::launch_message_kind + 1, encode_launch_message("C:\\", {"p", "x.pdf"})},
        {"no final zero", win::launch_message_kind, "C:\\\0p\0x.pdf"s},
        {"a directory alone", win::launch_message_kind, "C:\\\0"s},
        {"the bar-separated form", win::launch_message_kind, "C:\\|p|x.pdf\0"s},
        {"empty", win::launch_message_kind, ""},
    };
    const auto send = [&](ULONG_PTR kind, const std::string &bytes) {
        COPYDATASTRUCT data{kind, static_cast<DWORD>(bytes.size()), const_cast<char *>(bytes.data())};
        return ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    for (const auto &message : ignored)
        EXPECT_EQ(send(message.kind, message.bytes), FALSE) << message.name;
    // A whole message after them is taken, and is the only one that arrives.
    auto taken = std::async(std::launch::async, [&] {
        return send(win::launch_message_kind, encode_launch_message("D:\\", {"p", "ok.pdf"}));
    });
    ASSERT_TRUE(core_->run_next());
    EXPECT_EQ(taken.get(), TRUE);
    EXPECT_EQ(core_->pending(), 0u);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].args, (Args{"p", "ok.pdf"}));
    EXPECT_EQ(calls_[0].cwd, "D:\\");
}

TEST_F(WindowsGuard, AtExitTheWindowGoesAndTheMutexIsFreeForTheNextLaunch) {
    ASSERT_EQ(guard_->on_build(app_).value(), BuildStep::Continue);
    ASSERT_NE(message_window(), nullptr);
    guard_->on_exit(app_);
    EXPECT_EQ(message_window(), nullptr);
    auto mutex = win::take_mutex(win::guard_names(config_.identifier).mutex);
    ASSERT_TRUE(mutex.has_value());
    EXPECT_TRUE(mutex->has_value()) << "the mutex was released";
    mutex->reset();
    TempDir temp;
    EXPECT_EQ(launch_second(temp.path(), {"a.pdf"}).status, 3u) << "the next launch is first";
}

} // namespace
} // namespace bramolet::platform
