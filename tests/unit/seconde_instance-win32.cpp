// A later launch of the program, for the tests of the Windows single-instance
// guard: runs the guard under the identifier given first, with this process's
// real command line and working directory, and ends with 0 when it handed its
// launch over to a running instance, 3 when it would have gone on itself.

#include "fake_core.hpp"
#include "platform/single_instance.hpp"

int main(int argc, char *argv[]) {
    using namespace bramolet;
    auto launch = platform::launch_info_of_process(argc, argv);
    if (launch.args.size() < 2) return 2;
    platform::ShellConfig config;
    config.identifier = launch.args[1];
    support::FakeCore *core = nullptr;
    platform::App app = support::make_fake_app(core, config);
    platform::SingleInstance guard(std::move(launch), {});
    const auto step = guard.on_build(app);
    if (!step) return 4;
    return *step == platform::BuildStep::EndProcess ? 0 : 3;
}
