#pragma once
// The pieces of the POSIX single-instance guard, apart so that tests can drive
// them without an application: a file lock (flock, released by the kernel
// when the process dies, even by SIGKILL) and a Unix-domain stream socket
// beside it, in a folder that only the user can enter.

#include "platform/fd-posix.hpp"
#include "platform/result.hpp"
#include "platform/single_instance.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace bramolet::platform::single_instance_posix {

using platform::Fd;

// The folder for the lock and the socket: `runtime_dir` (the session's
// XDG_RUNTIME_DIR) when it is an absolute path to a directory of this user
// that nobody else may enter; otherwise "{identifier}-{uid}" under
// `shared_temp`, created 0700 and accepted only when it is a real directory
// (not a symbolic link) owned by this user, its mode then forced to 0700.
[[nodiscard]] Result<std::filesystem::path> guard_folder(const std::string &identifier,
                                                         const std::optional<std::filesystem::path> &runtime_dir,
                                                         const std::filesystem::path &shared_temp);

struct GuardPaths {
    std::filesystem::path lock;   // "{identifier}.lock"
    std::filesystem::path socket; // "{identifier}.sock"
};
[[nodiscard]] GuardPaths guard_paths(const std::filesystem::path &folder, const std::string &identifier);

// Takes the exclusive lock on `path` (created 0600 if needed). nullopt: another
// open file holds it, in this process or another. Kept while the Fd lives.
[[nodiscard]] Result<std::optional<Fd>> take_lock(const std::filesystem::path &path);

// The byte with which the running instance says that it took a launch.
inline constexpr char launch_taken = 'T';

// Connects to the running instance's socket. nullopt: nobody listens there
// (no socket file yet, or one that is not listening: a stale one, or one
// between its bind and its listen).
[[nodiscard]] Result<std::optional<Fd>> connect_to(const std::filesystem::path &socket);

// Writes `bytes` on `connection` and waits up to `answer_timeout` for the
// instance to say that it took them. Anything else (a hang-up, silence) is
// an error: the launch was not handed over, and must not end as if it had
// been.
[[nodiscard]] Result<void> send_message(Fd connection, std::string_view bytes,
                                        std::chrono::milliseconds answer_timeout = std::chrono::seconds(30));

// connect_to, then the message: here nobody listening is an error too.
[[nodiscard]] Result<void> send_message(const std::filesystem::path &socket, std::string_view bytes,
                                        std::chrono::milliseconds answer_timeout = std::chrono::seconds(30));

struct ListenerOptions {
    // A peer gets this long to send its whole message; meanwhile the next
    // launches wait in the backlog.
    std::chrono::milliseconds read_timeout{5000};
};

// Listens on a socket file on a thread of its own. Each connection of a peer
// running as this user is read until the message is whole or the stream
// ends; a valid message goes to the handler (on the listener's thread), and
// the peer learns whether it was taken; anything else is dropped and
// listening goes on.
class Listener {
public:
    using Handler = LaunchHandler;

    // Replaces a stale socket file at `socket`; call it only while holding
    // the lock. The socket file is created 0600.
    [[nodiscard]] static Result<std::unique_ptr<Listener>> start(const std::filesystem::path &socket, Handler handler,
                                                                 ListenerOptions options = {});
    ~Listener();
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    // Ends the thread, closes the socket and removes its file. Idempotent.
    // A handler still deciding must have been answered first.
    void stop();

private:
    Listener(std::filesystem::path socket, Fd listening, Fd wake_read, Fd wake_write, Handler handler,
             ListenerOptions options);
    void run();
    void serve(int connection);

    std::filesystem::path socket_;
    Fd listening_;
    Fd wake_read_, wake_write_;
    Handler handler_;
    ListenerOptions options_;
    std::thread thread_;
    bool stopped_ = false;
};

} // namespace bramolet::platform::single_instance_posix
