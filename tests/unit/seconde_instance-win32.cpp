// The processes that the tests of the Windows single-instance guard start,
// each with its own real command line and working directory.
//
// `seconde_instance <identifier> <args>...`: a later launch of the program.
// It runs the guard under the identifier given first, and ends with 0 when
// it handed its launch over to a running instance, 3 when it would have
// gone on itself.
//
// `seconde_instance --ecoute-apres <identifier> <ms> <record>`: a first
// instance slow to listen, as one that the system is slow to schedule while
// other launches start. It takes the guard's mutex, creates its message
// window only <ms> milliseconds later, takes the first launch that reaches
// it and writes its message to <record>. It ends with 0 once it took one, 5
// when the mutex was not its own, 6 when no launch came within a minute of
// its window, 7 when the window failed.

#include "fake_core.hpp"
#include "platform/single_instance-win32.hpp"
#include "platform/single_instance.hpp"
#include "platform/win32/win32.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace bramolet;

int later_launch(platform::LaunchInfo launch) {
    platform::ShellConfig config;
    config.identifier = launch.args[1];
    support::FakeCore *core = nullptr;
    platform::App app = support::make_fake_app(core, config);
    platform::SingleInstance guard(std::move(launch), {});
    const auto step = guard.on_build(app);
    if (!step) return 4;
    return *step == platform::BuildStep::EndProcess ? 0 : 3;
}

int slow_instance(const std::string &identifier, int delay_ms, const std::string &record) {
    namespace win = platform::single_instance_win32;
    const auto names = win::guard_names(identifier);
    auto mutex = win::take_mutex(names.mutex);
    if (!mutex || !*mutex) return 5;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));

    std::mutex lock;
    std::condition_variable arrived;
    bool taken = false;
    auto listener = win::Listener::start(names, [&](platform::LaunchMessage message) {
        std::ofstream(std::filesystem::path(platform::win32::wide_of_utf8(record)), std::ios::binary)
            << platform::encode_launch_message(message.cwd, message.args);
        std::lock_guard guard(lock);
        taken = true;
        arrived.notify_all();
        return true;
    });
    if (!listener) return 7;
    std::unique_lock wait(lock);
    const bool came = arrived.wait_for(wait, std::chrono::minutes(1), [&] { return taken; });
    wait.unlock();
    (*listener)->stop();
    return came ? 0 : 6;
}

} // namespace

int main(int argc, char *argv[]) {
    auto launch = platform::launch_info_of_process(argc, argv);
    if (launch.args.size() < 2) return 2;
    if (launch.args[1] != "--ecoute-apres") return later_launch(std::move(launch));
    if (launch.args.size() != 5) return 2;
    return slow_instance(launch.args[2], std::stoi(launch.args[3]), launch.args[4]);
}
