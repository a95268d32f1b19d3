#include "platform/app.hpp"
#include "platform/process.hpp"

#include <cstdlib>

namespace bramolet::platform {

Result<App> Builder::build(ShellConfig config) {
    shared_->config = std::move(config);
    auto paths = resolve_paths(shared_->config.identifier);
    if (!paths) return std::unexpected(paths.error());
    shared_->paths = *paths;
    shared_->paths.executable = this_program_file();

    // A later launch hands over before the toolkit and the web engine
    // start: those cost it a good half second of processor time.
    App early(shared_);
    for (auto &component : shared_->components) {
        auto step = component->on_prepare(early);
        if (!step) return std::unexpected(step.error());
        if (*step == BuildStep::EndProcess) std::exit(0);
    }

    auto core = create_core(shared_);
    if (!core) return std::unexpected(core.error());
    shared_->core = std::move(*core);

    App app(shared_);
    for (auto &component : shared_->components) {
        auto step = component->on_build(app);
        if (!step) return std::unexpected(step.error());
        // A later launch handed its work to the running instance: nothing of
        // this process is shown, and it ends as a normal end.
        if (*step == BuildStep::EndProcess) std::exit(0);
    }
    return app;
}

} // namespace bramolet::platform
