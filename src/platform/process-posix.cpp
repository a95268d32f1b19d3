// The executable and the argument list through /proc/self (Linux).

#include "platform/process.hpp"
#include "platform/system_error.hpp"

#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace bramolet::platform {

std::filesystem::path this_program_file() {
    // The link names the file as it is now; after the file is renamed over,
    // it names the old, deleted one: hence read at start-up.
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

namespace {

// What a program started from this one is given: its path first, then the
// arguments; this environment with the user's own values back, so that it
// takes its own folders again as the user's programs do.
struct Start {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::vector<char *> argv;
    std::vector<char *> envp;

    Start(std::string program, const std::vector<std::string> &arguments, const UserEnvironment &user) {
        args.push_back(std::move(program));
        args.insert(args.end(), arguments.begin(), arguments.end());
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char **entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        environment = with_user_values(std::move(environment), user);
        for (auto &e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

} // namespace

Result<void> start_copy_of_this_program(const std::filesystem::path &executable,
                                        const std::vector<std::string> &arguments, const UserEnvironment &user) {
    Start start(executable.empty() ? std::string("/proc/self/exe") : executable.string(), arguments, user);
    pid_t pid;
    const int error =
        posix_spawn(&pid, start.args.front().c_str(), nullptr, nullptr, start.argv.data(), start.envp.data());
    if (error != 0) {
        errno = error;
        return fail(system_error_text("posix_spawn"));
    }
    return {};
}

Result<void> continue_as_program(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
                                 const UserEnvironment &user) {
    if (executable.empty()) return fail("no program to continue as");
    Start start(executable.string(), arguments, user);
    ::execve(start.args.front().c_str(), start.argv.data(), start.envp.data());
    return fail(system_error_text("execve " + executable.string()));
}

std::optional<std::string> take_environment_variable(const char *name) {
    const char *value = std::getenv(name);
    if (!value) return std::nullopt;
    std::string taken = value;
    ::unsetenv(name);
    return taken;
}

void name_this_thread(const char *name) {
    (void)pthread_setname_np(pthread_self(), name); // a name too long is refused, and the thread goes unnamed
}

std::filesystem::path system_program(std::string_view file_name) {
    // A bare name is looked up along PATH only, never in the program's folder.
    return std::filesystem::path(file_name);
}

Result<void> start_installer(const std::filesystem::path &, const std::string &) {
    // The Linux program replaces itself: no installer ever runs.
    return fail("this system starts no installer");
}

} // namespace bramolet::platform
