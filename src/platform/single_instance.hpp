#pragma once
// Single-instance guard: the first launch of the program keeps running; a
// later launch hands its working directory and argument list to it and ends
// with status 0 before any window exists.
//
// Second-launch message: the number of fields in decimal, then the working
// directory, then each argument (the program's path first), each of these
// followed by one zero byte. A path may hold any byte but zero, so every
// path arrives as it was sent, whatever characters its names hold, and the
// count tells a reader on a stream where the message ends.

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

// The message bytes. Fields are carried as they are, names that are not
// valid UTF-8 included: the receiver judges them as it judges its own
// command line. An argument holding a zero byte (which no real one can)
// is left out; so is a directory, sent empty.
[[nodiscard]] std::string encode_launch_message(std::string_view cwd, const std::vector<std::string> &args);

// For a reader on a stream: the size of the message that `received` begins
// with once it is all there, 0 while more must come, nullopt when these
// bytes begin no message at all.
[[nodiscard]] std::optional<std::size_t> launch_message_extent(std::string_view received);

// nullopt unless the bytes are exactly one whole message of at most
// max_launch_message_size bytes, with at least the directory and the
// program's path.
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
