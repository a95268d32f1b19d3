#pragma once
// Single-instance guard: the first launch of the program keeps running; a
// later launch hands its working directory and argument list to it and ends
// with status 0 before any window exists.
//
// Second-launch message: one UTF-8 text, the working directory, "|", the
// argument list (the program's path first) joined with "|", then one zero
// byte. The receiver splits at "|" again, so an argument that itself contains
// "|" arrives split apart.

#include "platform/app.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::platform {

// What the process was started with.
struct LaunchInfo {
    std::vector<std::string> args; // the program's path first
    std::string cwd;
};

// The process's own argument list and working directory, as `main` sees them.
[[nodiscard]] LaunchInfo launch_info_of_process(int argc, char *argv[]);

struct LaunchMessage {
    std::string cwd;
    std::vector<std::string> args;
};

// A received message longer than this (zero byte included) is dropped.
inline constexpr std::size_t max_launch_message_size = std::size_t{1} << 20;

// The message bytes, final zero byte included. Texts that are not valid UTF-8
// cannot travel: such an argument is left out, such a directory is sent empty.
// An empty argument list cannot be told apart from a list holding one empty
// argument; a real launch always has at least the program's path.
[[nodiscard]] std::string encode_launch_message(std::string_view cwd, const std::vector<std::string> &args);

// nullopt unless the bytes are a whole message: at most
// max_launch_message_size bytes, one zero byte at the very end and none
// before, valid UTF-8, at least one "|".
[[nodiscard]] std::optional<LaunchMessage> decode_launch_message(std::string_view bytes);

class SingleInstance : public Component {
public:
    using Callback = std::function<void(App &, std::vector<std::string> args, std::string cwd)>;

    // `callback` runs on the UI thread, once per later launch.
    SingleInstance(LaunchInfo launch, Callback callback);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // First instance: takes the guard and starts listening (Continue).
    // Later launch: sends its message and answers EndProcess once the running
    // instance has taken it. When the guard is taken but the running instance
    // cannot be reached (it is still starting, or the guard's folder is
    // unusable), or does not take the message (it is ending, or it died),
    // this launch goes on as an ordinary instance.
    Result<BuildStep> on_build(App &app) override;
    // The same decision, taken while the application is built but before
    // the toolkit and the web engine start (only the configuration is
    // there): a later launch then hands over for the price of a few system
    // calls. A first instance starts listening here, and what arrives waits
    // for on_build. on_build does all of it when this did not run.
    Result<BuildStep> on_prepare(App &app) override;
    // Stops listening and releases the guard, so that the next launch is first.
    void on_exit(App &app) override;

private:
    // What the platform's listener calls with each later launch's message:
    // the callback, posted to the UI thread.
    [[nodiscard]] std::function<void(LaunchMessage)> deliver_to(App &app) const;

    struct Guard; // the platform's lock and listener
    LaunchInfo launch_;
    Callback callback_;
    std::unique_ptr<Guard> guard_;
    bool prepared_ = false;
};

} // namespace bramolet::platform
