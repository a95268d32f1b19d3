// Atomic file writes on a POSIX system, as the window-state file uses them:
// a write that fails halfway, as on a full disk, made by a file-size limit
// in a child process; and what a write cut short by a crash leaves, cleared
// at the next start.

#include "files.hpp"
#include "platform/file.hpp"
#include "platform/window_state.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;

using support::file_names;
using support::read_file;
using support::write_file;

const WindowStateEntry sample{.width = 1024, .height = 700, .x = 150, .y = 90, .prev_x = 150, .prev_y = 90};

TEST(WindowStateFile, AFailedWriteLeavesTheOldFileInPlace) {
    TempDir dir;
    const fs::path file = dir.path() / ".window-state.json";
    const std::string old = serialise_window_states({{"principale", sample}});
    write_file(file, old);
    // A child whose files may not grow past a few bytes: the new content
    // cannot be written whole, as on a full disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = write_file_atomically(file, std::string(4096, ' ') + "{}").has_value();
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    EXPECT_EQ(read_file(file), old);
    EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{".window-state.json"}));
}

// A process killed inside a save leaves its temporary file, empty or whole;
// the next start clears those of its own naming, and nothing else.
TEST(StaleTemporaries, OnlyTheTemporariesOfTheFileThatNoWriteHoldsGo) {
    TempDir dir;
    const fs::path file = dir.path() / ".window-state.json";
    write_file(file, "{}");
    const std::vector<std::string> stale = {".window-state.json.Ab12Cd", ".window-state.json.000000",
                                            ".window-state.json.zzzzzz"};
    for (const auto &name : stale)
        write_file(dir.path() / name, "");
    // Near misses: another length, another character, another file's, a
    // prefix before the name.
    const std::vector<std::string> others = {".window-state.json.Ab12C",         ".window-state.json.Ab12Cde",
                                             ".window-state.json.Ab-2Cd",        ".window-state.json.Ab12C.",
                                             "mise-a-jour-reportee.json.Ab12Cd", "x.window-state.json.Ab12Cd",
                                             ".window-state.jso.Ab12Cd"};
    for (const auto &name : others)
        write_file(dir.path() / name, "x");
    // Things of that name that are not a dead write's file: a link (its
    // target stays too), a folder, a pipe (which must not hold the clean-up
    // up), and a file that a write under way holds.
    write_file(dir.path() / "cible", "cible");
    fs::create_symlink(dir.path() / "cible", dir.path() / ".window-state.json.LiEn01");
    fs::create_directory(dir.path() / ".window-state.json.DoSs01");
    ASSERT_EQ(::mkfifo((dir.path() / ".window-state.json.TuYa01").c_str(), 0600), 0);
    write_file(dir.path() / ".window-state.json.TeNu01", "");
    const int held = ::open((dir.path() / ".window-state.json.TeNu01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    remove_stale_temporaries(file);

    std::vector<std::string> left = others;
    for (const char *name : {".window-state.json", "cible", ".window-state.json.LiEn01", ".window-state.json.DoSs01",
                             ".window-state.json.TuYa01", ".window-state.json.TeNu01"})
        left.emplace_back(name);
    std::ranges::sort(left);
    EXPECT_EQ(file_names(dir.path()), left);
    EXPECT_EQ(read_file(file), "{}");
    EXPECT_EQ(read_file(dir.path() / "cible"), "cible");

    // Once its write is over (here: its holder gone), that one goes too.
    ::close(held);
    remove_stale_temporaries(file);
    std::erase(left, ".window-state.json.TeNu01");
    EXPECT_EQ(file_names(dir.path()), left);
}

// A write while stale temporaries lie beside the file still replaces it and
// leaves no file of its own.
TEST(StaleTemporaries, AWriteAndAClearingTogetherLeaveTheNewFileAlone) {
    TempDir dir;
    const fs::path file = dir.path() / ".window-state.json";
    write_file(file, "{}");
    for (int round = 0; round < 200; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < 20; ++i)
                remove_stale_temporaries(file);
            ::_exit(0);
        }
        const std::string text = "{\"round\":" + std::to_string(round) + "}";
        ASSERT_TRUE(write_file_atomically(file, text).has_value()) << round;
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(read_file(file), text);
    }
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{".window-state.json"});
}

} // namespace
} // namespace bramolet::platform
