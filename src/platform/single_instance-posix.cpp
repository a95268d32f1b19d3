// The single-instance guard on Linux: whoever holds the flock on
// "{identifier}.lock" is the running instance and listens on
// "{identifier}.sock" beside it; a later launch finds the lock taken and
// writes its message to the socket.

#include "platform/single_instance-posix.hpp"
#include "platform/process.hpp"
#include "platform/single_instance.hpp"
#include "platform/system_error.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace bramolet::platform {

namespace single_instance_posix {

namespace {

// A directory of this user that nobody else may enter.
bool private_to_user(const std::filesystem::path &dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) return false;
    // The mask 077 picks out the bits of the group and of others: 0700 leaves 0 and passes, 0750
    // leaves 050 and is refused. Write and search permission are needed too, since the lock and
    // the socket are created inside.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 &&
           ::access(dir.c_str(), W_OK | X_OK) == 0;
}

Result<sockaddr_un> socket_address(const std::filesystem::path &socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string &native = socket.native();
    // The path must leave room for its terminating zero: where sun_path has 108 bytes, as on
    // Linux, 107 characters fit and 108 are refused. A path cut short would name another file.
    if (native.empty() || native.size() >= sizeof address.sun_path) return fail("socket path too long");
    std::memcpy(address.sun_path, native.c_str(), native.size() + 1);
    return address;
}

// Whether a poll() answer asks the loop to end.
bool woken(const pollfd &wake) {
    return wake.revents != 0;
}

} // namespace

Result<std::filesystem::path> guard_folder(const std::string &identifier,
                                           const std::optional<std::filesystem::path> &runtime_dir,
                                           const std::filesystem::path &shared_temp) {
    if (identifier.empty() || identifier.find('/') != std::string::npos) return fail("unusable identifier");
    if (runtime_dir && runtime_dir->is_absolute() && private_to_user(*runtime_dir)) return *runtime_dir;

    const auto folder = shared_temp / (identifier + "-" + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(system_error_text("mkdir"));
    // O_NOFOLLOW: a link planted in the shared folder is refused, not followed.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return fail(system_error_text("open " + folder.string()));
    struct stat info {};
    if (::fstat(dir.get(), &info) != 0) return fail(system_error_text("fstat"));
    if (info.st_uid != ::geteuid()) return fail(folder.string() + " belongs to another user");
    // The umask may have taken bits from mkdir's 0700, and a folder that was there before may have
    // more: 0755, for example, is set back to 0700.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0) return fail(system_error_text("fchmod"));
    return folder;
}

GuardPaths guard_paths(const std::filesystem::path &folder, const std::string &identifier) {
    return {folder / (identifier + ".lock"), folder / (identifier + ".sock")};
}

// The lock lies on the open file, not in the file's existence: nothing here deletes the file, and
// one left behind does not count as held. Deleting it as a clean-up would let a later launch
// create and lock a new file while the holder still has the old one locked.
Result<std::optional<Fd>> take_lock(const std::filesystem::path &path) {
    // Close-on-exec: a program started later (an opened document, the
    // installer) must not keep the lock alive after this process ends.
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail(system_error_text("open " + path.string()));
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return std::optional<Fd>(std::move(fd));
        // LOCK_NB makes a held lock answer at once with EWOULDBLOCK. That is an answer, not a
        // failure: the empty optional sends the launch on to reach_listener.
        if (errno == EWOULDBLOCK) return std::optional<Fd>();
        if (errno != EINTR) return fail(system_error_text("flock"));
    }
}

Result<std::optional<Fd>> connect_to(const std::filesystem::path &socket) {
    auto address = socket_address(socket);
    if (!address) return std::unexpected(address.error());
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail(system_error_text("socket"));
    // A running instance that hangs must not hang this launch for ever.
    const timeval timeout{5, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0)
        return std::optional<Fd>(std::move(fd));
    // SingleInstance::on_prepare looks again while this is empty, but at an error it gives up and
    // runs on its own. So only the two answers that mean nobody listens come back as empty.
    if (errno == ENOENT || errno == ECONNREFUSED) return std::optional<Fd>();
    return fail(system_error_text("connect"));
}

Result<void> send_message(const std::filesystem::path &socket, std::string_view bytes,
                          std::chrono::milliseconds answer_timeout) {
    auto connection = connect_to(socket);
    if (!connection) return std::unexpected(connection.error());
    if (!*connection) return fail("nobody listens on " + socket.string());
    return send_message(std::move(**connection), bytes, answer_timeout);
}

Result<void> send_message(Fd fd, std::string_view bytes, std::chrono::milliseconds answer_timeout) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: if the instance hangs up midway, send fails with EPIPE instead of raising
        // SIGPIPE, which would by default end this launch. One call may take only part of the
        // bytes, hence the loop.
        const ssize_t sent = ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return fail(system_error_text("send"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    // Written is not taken: an instance that is ending, or that dies now,
    // drops what it has not taken, so the launch waits for the word.
    const auto deadline = std::chrono::steady_clock::now() + answer_timeout;
    for (;;) {
        // The time left is worked out anew on each turn, so interruptions cannot stretch the wait.
        // The cast drops fractions: 0.6 ms left becomes 0 and ends it.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail("the running instance did not answer");
        pollfd answer{fd.get(), POLLIN, 0};
        const int ready = ::poll(&answer, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return fail(system_error_text("poll"));
        if (ready == 0) continue;
        char word = 0;
        // recv gives 0 when the instance closes the connection without sending the byte.
        // Listener::serve turns a launch down that way, so a refusal is known at once and not only
        // after the whole timeout.
        const ssize_t received = ::recv(fd.get(), &word, 1, 0);
        if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (received == 1 && word == launch_taken) return {};
        return fail("the running instance did not take the launch");
    }
}

Listener::Listener(std::filesystem::path socket, Fd listening, Fd wake_read, Fd wake_write, Handler handler,
                   ListenerOptions options)
    : socket_(std::move(socket)), listening_(std::move(listening)), wake_read_(std::move(wake_read)),
      wake_write_(std::move(wake_write)), handler_(std::move(handler)), options_(options) {}

Result<std::unique_ptr<Listener>> Listener::start(const std::filesystem::path &socket, Handler handler,
                                                  ListenerOptions options) {
    auto address = socket_address(socket);
    if (!address) return std::unexpected(address.error());
    // Non-blocking, so that accept4 in run returns at once if the launch that poll reported has
    // gone by then. A blocking accept would hold the thread where the wake pipe cannot reach it.
    Fd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listening) return fail(system_error_text("socket"));
    // Linux creates the socket file with the socket's own mode (less the
    // umask); the chmod after bind covers the other systems.
    ::fchmod(listening.get(), 0600);
    // A stale file from an instance that was killed: the lock is ours, so
    // nobody else listens there.
    if (::unlink(socket.c_str()) != 0 && errno != ENOENT) return fail(system_error_text("unlink"));
    if (::bind(listening.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0)
        return fail(system_error_text("bind"));
    ::chmod(socket.c_str(), 0600);
    int wake[2];
    if (::listen(listening.get(), 64) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        // The text is made before unlink, which may overwrite errno.
        const auto error = system_error_text("listen");
        ::unlink(socket.c_str());
        return fail(error);
    }
    // The thread starts only once the object is complete, because run uses its descriptors
    // straight away. It holds a raw pointer, which stays good because the destructor joins the
    // thread through stop.
    std::unique_ptr<Listener> listener(
        new Listener(socket, std::move(listening), Fd(wake[0]), Fd(wake[1]), std::move(handler), options));
    try {
        listener->thread_ = std::thread([raw = listener.get()] { raw->run(); });
    } catch (const std::system_error &error) {
        listener->stop();
        return fail(error.what());
    }
    return listener;
}

Listener::~Listener() {
    stop();
}

void Listener::stop() {
    // A plain flag without a mutex: calls must not overlap, and must not come from the handler,
    // since the listener's thread cannot join itself.
    if (stopped_) return;
    stopped_ = true;
    if (thread_.joinable()) {
        // Nobody reads this byte, so the pipe stays readable: whether the thread is at the poll in
        // run or the one in serve, now or on its next turn, it sees the wake.
        const char byte = 0;
        while (::write(wake_write_.get(), &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    listening_ = Fd();
    ::unlink(socket_.c_str());
}

void Listener::run() {
    name_this_thread(listener_thread_name.data());
    for (;;) {
        pollfd fds[2] = {{listening_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (woken(fds[1])) return;
        if (fds[0].revents & (POLLERR | POLLNVAL)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        Fd connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) serve(connection.get());
    }
}

void Listener::serve(int connection) {
    // Only this user's processes may hand files to the program.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) return;

    std::string bytes;
    char buffer[16384];
    // One deadline covers the whole message, so a peer that sends a byte now and then cannot
    // stretch its turn beyond read_timeout while others wait.
    const auto deadline = std::chrono::steady_clock::now() + options_.read_timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd fds[2] = {{connection, POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // Returning makes run close the connection without a word, which the launch reads as a
        // refusal.
        if (ready <= 0 || woken(fds[1])) return;
        const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        if (received == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(received));
        // Empty means garbage, 0 means that more must come, any other value is the message's
        // length. For the folder "/a" and the argument "x" the message is "2", zero, "/a", zero,
        // "x", zero: 7 bytes. After the first 5 the extent is 0, after all 7 it is 7.
        const auto extent = launch_message_extent(bytes);
        if (!extent) return;
        if (*extent > 0) {
            bytes.resize(*extent);
            break;
        }
        if (bytes.size() > max_launch_message_size) return;
    }
    auto message = decode_launch_message(bytes);
    // The handler may block here until the UI thread has decided, and other launches wait
    // meanwhile. The byte goes out only after a yes, so the launch never ends on a message that
    // was merely read.
    if (!message || !handler_(std::move(*message))) return;
    const char word = launch_taken;
    (void)::send(connection, &word, 1, MSG_NOSIGNAL);
}

} // namespace single_instance_posix

namespace posix = single_instance_posix;

LaunchInfo launch_info_of_process(int argc, char *argv[]) {
    LaunchInfo launch;
    for (int i = 0; i < argc; ++i)
        launch.args.emplace_back(argv[i]);
    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    // A working directory that cannot be read, a deleted one for example, is no reason to fail:
    // the launch goes on with its arguments alone.
    if (!error) launch.cwd = cwd.string();
    return launch;
}

namespace {

using PosixLock = HeldInstanceLock<posix::Fd, posix::Listener>;

// A connection to the running instance's socket.
struct PosixLink final : ListenerLink {
    explicit PosixLink(posix::Fd connection) : connection(std::move(connection)) {}
    Result<void> hand_over(std::string_view message) override {
        // The connection is moved away, so a link carries one message: hand_over must not be
        // called twice.
        return posix::send_message(std::move(connection), message);
    }
    posix::Fd connection;
};

Result<posix::GuardPaths> guard_paths_of(const std::string &identifier) {
    std::optional<std::filesystem::path> runtime_dir;
    // Unset and empty count alike, and guard_folder then turns to /tmp: the identifier "app" and
    // user 1000 give /tmp/app-1000.
    if (const char *value = std::getenv("XDG_RUNTIME_DIR"); value && *value) runtime_dir = value;
    auto folder = posix::guard_folder(identifier, runtime_dir, "/tmp");
    if (!folder) return std::unexpected(folder.error());
    return posix::guard_paths(*folder, identifier);
}

} // namespace

Result<std::optional<std::unique_ptr<InstanceLock>>> take_instance_lock(const std::string &identifier,
                                                                        LaunchHandler handler) {
    auto paths = guard_paths_of(identifier);
    if (!paths) return std::unexpected(paths.error());
    auto lock = posix::take_lock(paths->lock);
    if (!lock) return std::unexpected(lock.error());
    if (!*lock) return std::nullopt;
    auto held = std::make_unique<PosixLock>();
    held->lock = std::move(**lock);
    // A listener that fails to start does not cost the lock: this process still counts as the
    // first instance. Later launches then find nobody listening, look again until their wait is
    // over, and run on their own.
    if (auto listener = posix::Listener::start(paths->socket, std::move(handler)))
        held->listener = std::move(*listener);
    return std::optional<std::unique_ptr<InstanceLock>>(std::move(held));
}

Result<std::optional<std::unique_ptr<ListenerLink>>> reach_listener(const std::string &identifier) {
    auto paths = guard_paths_of(identifier);
    if (!paths) return std::unexpected(paths.error());
    auto connection = posix::connect_to(paths->socket);
    if (!connection) return std::unexpected(connection.error());
    if (!*connection) return std::nullopt;
    return std::optional<std::unique_ptr<ListenerLink>>(std::make_unique<PosixLink>(std::move(**connection)));
}

} // namespace bramolet::platform
