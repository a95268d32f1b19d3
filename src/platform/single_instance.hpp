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

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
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

// The name the thread that reads later launches carries, so that it can be
// told apart from the toolkit's and the engine's threads from outside
// (Linux keeps at most 15 bytes of a thread's name).
inline constexpr std::string_view listener_thread_name = "bramolet-ecoute";
static_assert(listener_thread_name.size() <= 15);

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

// One later launch waiting for the running instance's answer. Exactly one
// side decides: the program takes it (on its UI thread), or the waiting
// side gives up on it (the instance is letting go of its guard, or no
// answer came in time) and the launch then runs on its own.
class Handover {
public:
    // true when the launch is now the program's; false when the waiting side
    // has already given up on it, and the program must leave it alone.
    [[nodiscard]] bool take();
    // The program does not want it: the launch runs on its own.
    void refuse();
    // Waits up to `patience` for the program's answer, then gives up on the
    // launch unless it was taken; true when it was.
    [[nodiscard]] bool wait_for_answer(std::chrono::milliseconds patience);

private:
    enum class State { open, taken, dropped };
    bool decide(State to);
    std::mutex mutex_;
    std::condition_variable decided_;
    State state_ = State::open;
};

// What a platform's listener does with each later launch's message, on its
// own thread: it hands the message to the program and returns once the
// program has answered; true when the program took the launch, which the
// listener then tells the later launch.
using LaunchHandler = std::function<bool(LaunchMessage)>;

// The platform's half of the guard: a system-wide lock that one process of
// the user holds at a time, and a listener that receives the later
// launches' messages. Both are let go when it is destroyed.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
};

// The usual shape of one: the system's lock, and the listener beside it.
// The listener stops first and the lock goes last: while the lock is held,
// nobody else may listen in its place.
template <class Lock, class Listener> struct HeldInstanceLock final : InstanceLock {
    Lock lock;
    std::unique_ptr<Listener> listener;
    ~HeldInstanceLock() override {
        if (listener) listener->stop();
    }
};

// Takes the lock for `identifier` and listens with `handler`. nullopt:
// another process holds it. An error: this system offers no usable lock,
// and the launch runs on its own. A lock whose listener cannot start is
// still held: later launches then cannot reach this one and run on their own.
[[nodiscard]] Result<std::optional<std::unique_ptr<InstanceLock>>> take_instance_lock(const std::string &identifier,
                                                                                      LaunchHandler handler);

// The platform's way to the listener of the process that holds the lock,
// once that listener is there.
class ListenerLink {
public:
    virtual ~ListenerLink() = default;
    // Gives `message` and waits for the answer: an error unless the running
    // instance took the launch (it refused, hung up or said nothing in time).
    [[nodiscard]] virtual Result<void> hand_over(std::string_view message) = 0;
};

// The listener for `identifier`. nullopt: nobody listens there yet (the
// holder of the lock has not started its listener, or has stopped it). An
// error: this system offers no usable way to it.
[[nodiscard]] Result<std::optional<std::unique_ptr<ListenerLink>>> reach_listener(const std::string &identifier);

// How long a later launch that finds the lock taken waits for the holder's
// listener before it runs on its own. The holder starts its listener in the
// step that takes the lock, before the toolkit and the web engine: all that
// is left of its start-up by then is a thread's start and a socket's or a
// window's creation, under a millisecond on Linux and some 10 ms under wine,
// stretched only when many launches start together and the holder waits its
// turn for the processor and the wine server (0.75 s at worst for fifty at
// once on fifteen cores). Five seconds covers a machine several times slower
// than that, and only a holder that never listens (it hangs, or stopped
// listening and has not let go yet) makes a launch wait it out: that launch
// then opens its own window five seconds late, some ten times the
// instance's own start to its window on Linux.
inline constexpr std::chrono::milliseconds listener_wait = std::chrono::seconds(5);

class SingleInstance : public Component {
public:
    using Callback = std::function<void(App &, std::vector<std::string> args, std::string cwd)>;

    // `callback` runs on the UI thread, once per later launch taken.
    // `patience`: how long the UI thread may take to answer a later launch
    // before that launch is let go to run on its own. `wait_for_listener`:
    // how long this launch, finding the lock taken, waits for the holder's
    // listener.
    SingleInstance(LaunchInfo launch, Callback callback, std::chrono::milliseconds patience = std::chrono::seconds(10),
                   std::chrono::milliseconds wait_for_listener = listener_wait);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // First instance: takes the guard and starts listening (Continue).
    // Later launch: sends its message and answers EndProcess once the running
    // instance has taken it. When the guard is taken and nobody listens yet,
    // it looks again until the listener is there or `wait_for_listener` has
    // passed, and becomes the first instance itself if the guard comes free
    // meanwhile. When the wait runs out, the guard's place is unusable, or
    // the running instance does not take the message (it is ending, or it
    // died), this launch goes on as an ordinary instance.
    Result<BuildStep> on_build(App &app) override;
    // The same decision, taken while the application is built but before
    // the toolkit and the web engine start (only the configuration is
    // there): a later launch then hands over for the price of a few system
    // calls. A first instance starts listening here, and what arrives waits
    // for on_build. on_build does all of it when this did not run.
    Result<BuildStep> on_prepare(App &app) override;
    // Lets go of the launches not taken yet, stops listening and releases the
    // guard, so that the next launch is first.
    void on_exit(App &app) override;

    struct Reception; // the launches received, until the program answers them

private:
    LaunchInfo launch_;
    Callback callback_;
    std::chrono::milliseconds patience_;
    std::chrono::milliseconds wait_for_listener_;
    std::shared_ptr<Reception> reception_;
    std::unique_ptr<InstanceLock> lock_;
    bool prepared_ = false;
};

} // namespace bramolet::platform
