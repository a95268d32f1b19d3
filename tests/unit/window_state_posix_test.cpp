// The window-state file on a POSIX system: a write that fails halfway, as
// on a full disk, made by a file-size limit in a child process.

#include "files.hpp"
#include "platform/file.hpp"
#include "platform/window_state.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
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

} // namespace
} // namespace bramolet::platform
