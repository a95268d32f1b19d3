// The POSIX single-instance guard: its folder, its lock and its socket, and
// what only a POSIX system shows of the component (a killed instance, the
// fallback folder, the programs it starts).

#include "platform/single_instance-posix.hpp"
#include "platform/single_instance.hpp"
#include "single_instance_essai.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Checks the POSIX guard from the bottom up, with real files, sockets and processes. The free
// functions come first: choosing a folder, taking the lock in it, then listening and sending on
// the socket. The fixture tests then drive the same pieces through on_build and on_exit of whole
// launches. Listener tests collect messages in a Mailbox filled from another thread, so they wait
// on it before looking. Tests that need another process fork or spawn one and reap it. POSIX
// leaves the declaration of environ to the program, and posix_spawnp needs it below.
extern char **environ;

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;
namespace posix = single_instance_posix;
using namespace std::chrono_literals;
using namespace std::string_literals;
using Args = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Helpers for the POSIX pieces

class ScopedEnv {
public:
    // The name is kept as a bare pointer, so it must outlive the object; the callers pass
    // literals. The old value is copied, because the setenv or unsetenv that follows may
    // invalidate what getenv returned.
    ScopedEnv(const char *name, const std::optional<std::string> &value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty old_ means the variable was not set before, which differs from set but empty:
        // it is then removed again rather than set to "".
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char *name_;
    std::optional<std::string> old_;
};

// Collects what a listener hands over, from its thread.
class Mailbox {
public:
    // Takes every launch, as a running program does.
    posix::Listener::Handler handler() {
        // The handler captures this, so the Mailbox must outlive the listener. The tests declare
        // it first, and locals are destroyed in reverse order. Returning true is what tells the
        // sender that its launch was taken.
        return [this](LaunchMessage message) {
            std::lock_guard lock(mutex_);
            messages_.push_back(std::move(message));
            arrived_.notify_all();
            return true;
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before sleeping, so a message that came before the call is not
        // missed. The result is false if 10 seconds pass with fewer than count messages.
        return arrived_.wait_for(lock, 10s, [&] { return messages_.size() >= count; });
    }
    // Returns a copy made under the lock, since the listener's thread may still be adding to the
    // vector while the test reads.
    std::vector<LaunchMessage> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<LaunchMessage> messages_;
};

// Sends a good launch after whatever came before: once it is in, the rest
// has been read too, and must have given nothing.
void expect_only_this_launch(const fs::path &socket, Mailbox &mailbox, const Args &args) {
    ASSERT_TRUE(posix::send_message(socket, encode_launch_message("/d", args)).has_value());
    ASSERT_TRUE(mailbox.wait_for(1));
    const auto received = mailbox.messages();
    // A bad message that got through would show here in one of two ways: as a second entry, or as
    // a first entry whose arguments are not the expected ones.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].args, args);
}

// lstat describes the path itself, so a symbolic link is never mistaken for its target. The result
// holds the file type as well as the permissions, hence the masks 07777 and 0777 in the callers.
// On failure it is 0, from the zeroed struct.
mode_t mode_of(const fs::path &path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Runs `body` in a child process; its result is the child's exit status.
pid_t fork_child(const std::function<int()> &body) {
    const pid_t pid = ::fork();
    // _exit, not exit: the child must not run the exit handlers or flush the stdio buffers it
    // copied from the test process, nor return into the remaining tests.
    if (pid == 0) ::_exit(body());
    return pid;
}

int wait_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which cannot be confused with an exit status, as those
    // run from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Connects and writes with system calls only (safe in a forked child). True
// when the connection was made; the listener may hang up before the write.
bool raw_send(const char *socket_path, const char *bytes, std::size_t length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct is zeroed and the copy stops one byte short of the array, so the path stays
    // zero-terminated whatever its length.
    std::strncpy(address.sun_path, socket_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    // Without MSG_NOSIGNAL, writing after the listener has hung up would raise SIGPIPE and kill
    // the child, which would then look like a failed connection.
    if (connected) (void)::send(fd, bytes, length, MSG_NOSIGNAL);
    ::close(fd);
    return connected;
}

// ---------------------------------------------------------------------------
// The guard's folder

TEST(GuardFolder, TakesTheSessionRuntimeFolderWhenItIsPrivate) {
    TempDir runtime, shared;
    // Sets the mode outright, so the case does not depend on how the temporary folder was created.
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    const auto folder = posix::guard_folder("fr.bramolet.windows", runtime.path(), shared.path());
    ASSERT_TRUE(folder.has_value()) << folder.error().text;
    EXPECT_EQ(*folder, runtime.path());
    // The shared folder stays empty: no fallback folder is made when the runtime folder will do.
    EXPECT_TRUE(fs::is_empty(shared.path()));
}

TEST(GuardFolder, FallsBackToAPrivateFolderOfTheUserInTheSharedTemporaryFolder) {
    TempDir runtime, shared;
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0755), 0);
    const fs::path expected = shared.path() / ("fr.bramolet.windows-" + std::to_string(::geteuid()));
    const std::pair<const char *, std::optional<fs::path>> unusable[] = {
        {"no runtime folder", std::nullopt},
        {"runtime folder others may enter", runtime.path()},
        {"relative runtime folder", fs::path("run/user")},
        {"runtime folder that does not exist", runtime.path() / "absent"},
    };
    // All four cases share one temporary folder. The first creates the fallback and the next three
    // find it there, so this also checks that an existing fallback is accepted again.
    for (const auto &[name, runtime_dir] : unusable) {
        SCOPED_TRACE(name);
        const auto folder = posix::guard_folder("fr.bramolet.windows", runtime_dir, shared.path());
        ASSERT_TRUE(folder.has_value()) << folder.error().text;
        EXPECT_EQ(*folder, expected);
        EXPECT_TRUE(S_ISDIR(mode_of(expected)));
        EXPECT_EQ(mode_of(expected) & 07777, 0700u);
    }
}

TEST(GuardFolder, TightensTheModeOfItsOwnFallbackFolder) {
    TempDir shared;
    const fs::path folder = shared.path() / ("id-" + std::to_string(::geteuid()));
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    // mkdir applies the umask, so 0777 could come out as 0755 under a umask of 022. chmod ignores
    // the umask and gives the wide mode the test starts from.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_TRUE(posix::guard_folder("id", std::nullopt, shared.path()).has_value());
    EXPECT_EQ(mode_of(folder) & 07777, 0700u);
}

TEST(GuardFolder, RefusesAFallbackThatIsALinkOrAFile) {
    TempDir shared, elsewhere;
    const fs::path folder = shared.path() / ("id-" + std::to_string(::geteuid()));
    // The link leads to a real directory of the same user, so a check that followed links would
    // accept it.
    fs::create_directory_symlink(elsewhere.path(), folder);
    EXPECT_FALSE(posix::guard_folder("id", std::nullopt, shared.path()).has_value());
    // Removes the link and leaves its target, freeing the name for the plain file of the second
    // case.
    fs::remove(folder);
    { std::ofstream(folder) << "x"; }
    EXPECT_FALSE(posix::guard_folder("id", std::nullopt, shared.path()).has_value());
}

TEST(GuardFolder, RefusesAFallbackOwnedByAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
    TempDir shared;
    const fs::path folder = shared.path() / "id-0";
    // The mode is already 0700, so the owner is the only thing left to refuse. The name ends in 0
    // because the test goes on only when the effective user id is 0.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(posix::guard_folder("id", std::nullopt, shared.path()).has_value());
}

TEST(GuardFolder, NamesKeepTheIdentifier) {
    const auto paths = posix::guard_paths("/run/user/1000", "fr.bramolet.windows");
    // The suffix is added to the whole identifier. Treating ".windows" as an extension to replace
    // would give "fr.bramolet.lock", which other identifiers could share.
    EXPECT_EQ(paths.lock, fs::path("/run/user/1000/fr.bramolet.windows.lock"));
    EXPECT_EQ(paths.socket, fs::path("/run/user/1000/fr.bramolet.windows.sock"));
}

// ---------------------------------------------------------------------------
// The lock

TEST(GuardLock, OnlyOneHolderAtATime) {
    TempDir dir;
    const fs::path path = dir.path() / "id.lock";
    auto first = posix::take_lock(path);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    // The result has two levels: the outer one is empty on an error, the inner one when another
    // holder has the lock. A busy lock is thus a success without a lock.
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(mode_of(path) & 0777, 0600u);

    // This second attempt comes from the same process, so the lock must conflict between two
    // openings of the file. Record locks owned by the process would not, and the tests with two
    // launches in one process rely on it.
    auto second = posix::take_lock(path);
    ASSERT_TRUE(second.has_value()) << second.error().text;
    EXPECT_FALSE(second->has_value());

    first->reset(); // released
    auto third = posix::take_lock(path);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE(third->has_value());
}

TEST(GuardLock, AProcessKilledWithSigkillLeavesTheLockFree) {
    TempDir dir;
    const fs::path path = dir.path() / "id.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = fork_child([&] {
        auto lock = posix::take_lock(path);
        // Both an error and a lock already held are reported as 'n'. The child then sleeps in
        // pause, keeping the lock until it is killed.
        const char taken = lock && *lock ? 'y' : 'n';
        (void)::write(ready[1], &taken, 1);
        ::pause();
        return 0;
    });
    char taken = 0;
    // The read blocks until the child has tried the lock, so the attempt below cannot come before
    // it.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');

    auto while_held = posix::take_lock(path);
    ASSERT_TRUE(while_held.has_value());
    EXPECT_FALSE(while_held->has_value());

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // waitpid has returned, so the child is gone and the kernel has closed its files. Trying
    // straight after kill could still find the lock held.
    auto after = posix::take_lock(path);
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->has_value());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(GuardLock, RefusesALockPathThatIsALink) {
    TempDir dir;
    const fs::path target = dir.path() / "elsewhere";
    { std::ofstream(target) << "untouched"; }
    const fs::path path = dir.path() / "id.lock";
    fs::create_symlink(target, path);
    // The outer result is empty here: a link is an error, not a lock held by someone else.
    EXPECT_FALSE(posix::take_lock(path).has_value());
    fs::remove(target); // a dangling link is refused too, and creates nothing
    EXPECT_FALSE(posix::take_lock(path).has_value());
    EXPECT_FALSE(fs::exists(target));
}

// ---------------------------------------------------------------------------
// The socket

TEST(GuardSocket, DeliversWhatAClientSends) {
    TempDir dir;
    const fs::path socket = dir.path() / "id.sock";
    Mailbox mailbox;
    auto listener = posix::Listener::start(socket, mailbox.handler());
    ASSERT_TRUE(listener.has_value()) << listener.error().text;
    EXPECT_TRUE(S_ISSOCK(mode_of(socket)));
    EXPECT_EQ(mode_of(socket) & 0777, 0600u);

    // A space, an accented letter and a relative path must all arrive unchanged. The path is not
    // resolved on the way; the sender's directory travels beside it.
    const Args args{"/opt/bramolet", "Relevé 2026.pdf", "../b.xlsx"};
    ASSERT_TRUE(posix::send_message(socket, encode_launch_message("/home/marie", args)).has_value());
    ASSERT_TRUE(mailbox.wait_for(1));
    const auto received = mailbox.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].cwd, "/home/marie");
    EXPECT_EQ(received[0].args, args);
}

TEST(GuardSocket, DropsGarbageAndOversizeMessagesAndKeepsListening) {
    TempDir dir;
    const fs::path socket = dir.path() / "id.sock";
    Mailbox mailbox;
    auto listener = posix::Listener::start(socket, mailbox.handler());
    ASSERT_TRUE(listener.has_value()) << listener.error().text;

    // The explicit lengths keep the zero bytes, at which a plain literal would be cut: "a
    // directory alone" is 17 letters, plus one zero makes 18. The last entry has its fields
    // properly ended, but at the maximum plus 3 bytes it is too long.
    const std::string bad[] = {
        "no zero byte before the end",
        std::string("a directory alone\0", 18),
        std::string("/d|/opt/bramolet|a.pdf\0", 24),
        std::string(max_launch_message_size + 2, 'a'), // the listener hangs up on it
        std::string(max_launch_message_size, 'a') + std::string("\0b\0", 3),
    };
    for (const auto &bytes : bad)
        (void)posix::send_message(socket, bytes); // an oversize send may fail

    // Connections are served in order: the good one comes last.
    expect_only_this_launch(socket, mailbox, {"/opt/bramolet", "ok.pdf"});
}

TEST(GuardSocket, APeerThatSendsNothingDoesNotBlockTheNextLaunchForEver) {
    TempDir dir;
    const fs::path socket = dir.path() / "id.sock";
    Mailbox mailbox;
    // The 200 ms read timeout is far below the 10 seconds the mailbox waits, so the silent peer is
    // dropped well before the test would give up.
    auto listener = posix::Listener::start(socket, mailbox.handler(), {.read_timeout = 200ms});
    ASSERT_TRUE(listener.has_value()) << listener.error().text;

    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    // connect succeeds as soon as the connection is queued. The silent peer is therefore ahead of
    // the good launch, which has to wait for it to time out.
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    ASSERT_TRUE(posix::send_message(socket, encode_launch_message("/d", {"p", "x.pdf"})).has_value());
    EXPECT_TRUE(mailbox.wait_for(1));
    ::close(silent);
}

TEST(GuardSocket, ReplacesAStaleSocketFileAndRemovesItsOwnWhenStopped) {
    TempDir dir;
    const fs::path socket = dir.path() / "id.sock";
    {
        // What an instance killed with SIGKILL leaves: a socket file nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        // bind creates the socket file and close does not remove it. As listen is never called,
        // connecting to it is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_TRUE(fs::exists(fs::symlink_status(socket)));
        // Shows that the file really is dead before the listener starts, so the later success is
        // due to its replacement.
        EXPECT_FALSE(posix::send_message(socket, encode_launch_message("/d", {"p"})).has_value());
    }
    Mailbox mailbox;
    auto listener = posix::Listener::start(socket, mailbox.handler());
    ASSERT_TRUE(listener.has_value()) << listener.error().text;
    ASSERT_TRUE(posix::send_message(socket, encode_launch_message("/d", {"p"})).has_value());
    EXPECT_TRUE(mailbox.wait_for(1));

    (*listener)->stop();
    // symlink_status looks at the entry itself, so anything left under that name would count, even
    // a dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    EXPECT_FALSE(posix::send_message(socket, encode_launch_message("/d", {"p"})).has_value());
}

TEST(GuardSocket, IgnoresPeersOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    TempDir dir;
    const fs::path socket = dir.path() / "id.sock";
    Mailbox mailbox;
    auto listener = posix::Listener::start(socket, mailbox.handler());
    ASSERT_TRUE(listener.has_value()) << listener.error().text;
    // Open the door that the folder and file modes normally keep shut, to
    // reach the credential check itself.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    // Connecting needs search permission on the folder, given by 0711, and write permission on the
    // socket file, given by 0666.
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);

    const std::string foreign = encode_launch_message("/tmp", {"p", "from-nobody.pdf"});
    // Both strings are built before the fork. The listener's thread does not exist in the child,
    // and a lock it held at that moment, such as the allocator's, would never be released there.
    const std::string path = socket.string();
    const pid_t intruder = fork_child([&] {
        // The group goes first: once the user id is no longer root, setgid would be refused.
        // Status 2 means the identity could not be changed, 1 that the connection failed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
        return raw_send(path.c_str(), foreign.data(), foreign.size()) ? 0 : 1;
    });
    ASSERT_EQ(wait_status(intruder), 0) << "the other user could not even connect";

    expect_only_this_launch(socket, mailbox, {"p", "mine.pdf"});
}

// A launch the program does not take is told so at once, and runs on its own.
TEST(GuardSocket, ALaunchTheProgramDoesNotTakeIsNotHandedOver) {
    TempDir dir;
    const fs::path socket = dir.path() / "id.sock";
    auto refusing = posix::Listener::start(socket, [](LaunchMessage) { return false; });
    ASSERT_TRUE(refusing.has_value()) << refusing.error().text;
    // The patience is 60 seconds, so a prompt failure comes from the refusal and not from waiting
    // in vain.
    EXPECT_FALSE(posix::send_message(socket, encode_launch_message("/d", {"p", "b.pdf"}), 60s).has_value());
}

TEST(GuardSocket, RefusesAPathTooLongForAUnixSocketAddress) {
    TempDir dir;
    // The file name alone is five characters longer than the address field: with the 108 bytes of
    // Linux, 113. That is still a valid file name, so the address is what fails, and it must not
    // be cut short to fit.
    const fs::path socket = dir.path() / (std::string(sizeof(sockaddr_un{}.sun_path), 's') + ".sock");
    Mailbox mailbox;
    EXPECT_FALSE(posix::Listener::start(socket, mailbox.handler()).has_value());
    EXPECT_FALSE(posix::send_message(socket, encode_launch_message("/d", {"p"})).has_value());
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

// ---------------------------------------------------------------------------
// The component: two launches in one process

class PosixGuard : public SingleInstanceGuard {
protected:
    // These rebuild the paths the component uses, so that a test can hold or inspect the files
    // behind its back.
    fs::path socket() const { return place_.folder() / (identifier() + ".sock"); }
    fs::path lock() const { return place_.folder() / (identifier() + ".lock"); }

    // A launch that waits `wait_for_listener` for the holder's listener.
    Launch launch_waiting(LaunchInfo info, std::chrono::milliseconds wait_for_listener,
                          SingleInstance::Callback callback = {}) {
        support::FakeCore *core = nullptr;
        ShellConfig config;
        config.identifier = identifier();
        App app = support::make_app_over(core, config);
        return {core, app,
                std::make_shared<SingleInstance>(std::move(info), std::move(callback), 10s, wait_for_listener)};
    }
};

// The holder took the lock but never listens (it hangs between the two, or
// stopped listening and hangs before letting go): the launch looks for the
// listener for as long as it was told, then runs on its own.
TEST_F(PosixGuard, ALaunchThatCannotReachTheHolderRunsOnItsOwnOnceTheWaitIsOver) {
    auto held = posix::take_lock(lock());
    ASSERT_TRUE(held && *held);
    constexpr auto wait = 300ms;
    auto later = launch_waiting({{"/opt/bramolet", "a.pdf"}, "/"}, wait);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(later.guard->on_build(later.app).value(), BuildStep::Continue);
    EXPECT_GE(std::chrono::steady_clock::now() - start, wait) << "it gave up before the wait was over";
}

// Launches started together: the first has its lock but not yet its
// listener when the next looks. The next waits for the listener and hands
// over, instead of running as one more instance.
TEST_F(PosixGuard, ALaunchWaitsForAListenerThatComesAMomentAfterTheLock) {
    auto held = posix::take_lock(lock());
    ASSERT_TRUE(held && *held);
    auto later = launch({{"/opt/bramolet", "a.pdf"}, "/home/marie"});
    auto step = std::async(std::launch::async, [&] { return later.guard->on_build(later.app); });
    std::this_thread::sleep_for(500ms);
    Mailbox mailbox;
    auto listener = posix::Listener::start(socket(), mailbox.handler());
    ASSERT_TRUE(listener.has_value()) << listener.error().text;
    ASSERT_EQ(step.wait_for(60s), std::future_status::ready) << "the launch still waits";
    EXPECT_EQ(step.get().value(), BuildStep::EndProcess);
    const auto received = mailbox.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].args, (Args{"/opt/bramolet", "a.pdf"}));
    EXPECT_EQ(received[0].cwd, "/home/marie");
}

// The holder goes away (it ended, or died) while a launch waits for its
// listener: the launch takes the guard and is the instance later launches
// hand over to.
TEST_F(PosixGuard, ALaunchWaitingForTheListenerIsFirstWhenTheLockComesFree) {
    auto held = posix::take_lock(lock());
    ASSERT_TRUE(held && *held);
    int calls = 0;
    auto later = launch({{"/opt/bramolet", "a.pdf"}, "/"}, [&](App &, Args, std::string) { ++calls; });
    auto step = std::async(std::launch::async, [&] { return later.guard->on_build(later.app); });
    std::this_thread::sleep_for(300ms);
    held->reset();
    ASSERT_EQ(step.wait_for(60s), std::future_status::ready) << "the launch still waits";
    EXPECT_EQ(step.get().value(), BuildStep::Continue);
    auto next = launch({{"/opt/bramolet", "b.pdf"}, "/"});
    EXPECT_EQ(hand_over(next, later), BuildStep::EndProcess);
    EXPECT_EQ(calls, 1);
    later.guard->on_exit(later.app);
}

// A runtime folder so deep that the socket's path cannot be an address:
// every launch then runs on its own rather than hand over to nobody.
TEST_F(PosixGuard, ASocketPathTooLongLetsEveryLaunchRunOnItsOwn) {
    const fs::path deep = place_.folder() / std::string(120, 'd');
    ASSERT_TRUE(fs::create_directory(deep));
    // With mode 0700 the folder counts as private and is used. Otherwise the guard would move to
    // the fallback folder, whose path is short enough, and the second launch would be handed over.
    ASSERT_EQ(::chmod(deep.c_str(), 0700), 0);
    ScopedEnv deep_env("XDG_RUNTIME_DIR", deep.string());
    auto first = launch({{"/opt/bramolet"}, "/"});
    EXPECT_EQ(first.guard->on_build(first.app).value(), BuildStep::Continue);
    auto second = launch({{"/opt/bramolet", "a.pdf"}, "/"});
    EXPECT_EQ(second.guard->on_build(second.app).value(), BuildStep::Continue);
    first.guard->on_exit(first.app);
}

// Without a session runtime folder the guard lives in a private folder of
// the user under /tmp, and still hands a later launch over.
TEST_F(PosixGuard, WithoutARuntimeFolderUsesThePrivateFallbackFolder) {
    // Must stay in force while both launches build, or they would look in different folders and
    // each believe itself first.
    ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
    const std::string &own_identifier = identifier();
    const fs::path folder = fs::path("/tmp") / (own_identifier + "-" + std::to_string(::geteuid()));
    // Nothing may be there beforehand, so what is checked below, and removed at the end, was made
    // by this test.
    ASSERT_FALSE(fs::exists(fs::symlink_status(folder))) << folder;
    int calls = 0;
    auto first = launch({{"/opt/bramolet"}, "/"}, [&](App &, Args, std::string) { ++calls; });
    EXPECT_EQ(first.guard->on_build(first.app).value(), BuildStep::Continue);
    EXPECT_TRUE(S_ISDIR(mode_of(folder)));
    EXPECT_EQ(mode_of(folder) & 07777, 0700u);
    EXPECT_TRUE(fs::exists(folder / (own_identifier + ".lock")));
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / (own_identifier + ".sock"))));
    auto second = launch({{"/opt/bramolet", "b.pdf"}, "/"});
    // hand_over runs the first launch's posted work on this thread, so calls needs no lock and is
    // up to date once it returns.
    EXPECT_EQ(hand_over(second, first), BuildStep::EndProcess);
    EXPECT_EQ(calls, 1);
    first.guard->on_exit(first.app);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A program started by the running instance (a document's application, the
// restarted program after an update) may outlive it: it must not inherit the
// lock or the listening socket, or it would keep the guard after the
// instance has gone.
TEST_F(PosixGuard, AProgramItStartedDoesNotKeepTheGuard) {
    auto first = launch({{"/opt/bramolet"}, "/"});
    ASSERT_EQ(first.guard->on_build(first.app).value(), BuildStep::Continue);
    pid_t started = -1;
    char sleep_program[] = "sleep", duration[] = "600";
    char *argv[] = {sleep_program, duration, nullptr};
    // Spawned while the guard is held, with no file actions: the child gets every descriptor not
    // marked close-on-exec, which is what the test looks for.
    ASSERT_EQ(::posix_spawnp(&started, "sleep", nullptr, nullptr, argv, environ), 0);
    // The instance gives up its own hold first. If the lock is still taken after this, the child
    // has it.
    first.guard->on_exit(first.app);

    auto lock_now = posix::take_lock(lock());
    ASSERT_TRUE(lock_now.has_value()) << lock_now.error().text;
    EXPECT_TRUE(lock_now->has_value()) << "the started program holds the lock";
    const int fds = [&] {
        int n = 0;
        for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(started) + "/fd")) {
            std::error_code error;
            const auto target = fs::read_symlink(entry.path(), error);
            // In /proc, a descriptor's link names the open file, or reads "socket:" and a number
            // for a socket. Any socket counts, as the link does not tell which one it is. Links
            // that cannot be read are passed over.
            if (!error && (target == lock() || target.string().starts_with("socket:"))) ++n;
        }
        return n;
    }();
    EXPECT_EQ(fds, 0) << "the started program has the lock file or a socket open";
    ::kill(started, SIGKILL);
    ::waitpid(started, nullptr, 0);
}

} // namespace
} // namespace bramolet::platform
