// Atomic file writes on Windows, as the window-state file uses them: what a
// write cut short by a crash leaves beside it, cleared at the next start,
// and never the file of a write that another instance has under way.

#include "files.hpp"
#include "platform/file.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;

using support::file_names;
using support::read_file;
using support::write_file;

// A process killed inside a save leaves its temporary file, empty or whole;
// the next start clears those of its own naming, and nothing else.
TEST(StaleTemporaries, OnlyTheTemporariesOfTheFileThatNoWriteHoldsGo) {
    TempDir dir;
    const fs::path file = dir.path() / ".window-state.json";
    write_file(file, "{}");
    const std::vector<std::string> stale = {".window-state.json.0123456789abcdef",
                                            ".window-state.json.0000000000000000",
                                            ".window-state.json.ffffffffffffffff"};
    for (const auto &name : stale)
        write_file(dir.path() / name, "");
    // Near misses: another length, another character, upper case, another
    // file's, a prefix before the name.
    const std::vector<std::string> others = {
        ".window-state.json.0123456789abcde",         ".window-state.json.0123456789abcdef0",
        ".window-state.json.0123456789abcdeg",        ".window-state.json.FEDCBA9876543210",
        "mise-a-jour-reportee.json.0123456789abcdef", "x.window-state.json.0123456789abcdef",
        ".window-state.jso.0123456789abcdef"};
    for (const auto &name : others)
        write_file(dir.path() / name, "x");
    // A folder of that name, and the file of a write under way, held open as
    // the write holds it.
    fs::create_directory(dir.path() / ".window-state.json.d0d0d0d0d0d0d0d0");
    const fs::path held_name = dir.path() / ".window-state.json.1111111111111111";
    HANDLE held = ::CreateFileW(held_name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    remove_stale_temporaries(file);

    std::vector<std::string> left = others;
    for (const char *name :
         {".window-state.json", ".window-state.json.d0d0d0d0d0d0d0d0", ".window-state.json.1111111111111111"})
        left.emplace_back(name);
    std::ranges::sort(left);
    EXPECT_EQ(file_names(dir.path()), left);
    EXPECT_EQ(read_file(file), "{}");

    // Once its write is over (here: its holder gone), that one goes too.
    ::CloseHandle(held);
    remove_stale_temporaries(file);
    std::erase(left, ".window-state.json.1111111111111111");
    EXPECT_EQ(file_names(dir.path()), left);
}

// Writes while another instance clears stale temporaries again and again:
// every write replaces the file whole and leaves no file of its own.
TEST(StaleTemporaries, AWriteAndAClearingTogetherLeaveTheNewFileAlone) {
    TempDir dir;
    const fs::path file = dir.path() / ".window-state.json";
    write_file(file, "{}");
    std::atomic<bool> done{false};
    std::thread clearing([&] {
        while (!done)
            remove_stale_temporaries(file);
    });
    for (int round = 0; round < 200; ++round) {
        const std::string text = "{\"round\":" + std::to_string(round) + "}";
        const auto written = write_file_atomically(file, text);
        EXPECT_TRUE(written.has_value()) << round << ": " << written.error().text;
        EXPECT_EQ(read_file(file), text);
    }
    done = true;
    clearing.join();
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{".window-state.json"});
}

} // namespace
} // namespace bramolet::platform
