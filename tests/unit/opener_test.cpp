// The system opener hands addresses and files to the desktop's default
// application. The test installs its own default application (a script that
// writes down what it receives) in a private XDG setup.

#include "platform/opener.hpp"

#include "default_handler.hpp"
#include "fake_core.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;

class SystemOpener : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempDir;
        root_ = new fs::path(folder_->path());
        fs::create_directories(*root_ / "files");
        support::install_recording_handler(*root_ / "data", *root_ / "config", record(), {"XDG_CACHE_HOME"});

        ::setenv("XDG_DATA_HOME", (*root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (*root_ / "config").c_str(), 1);
        ::setenv("HOME", root_->c_str(), 1);
        // No session bus and no display: nothing outside the test is reached.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        ::unsetenv("DISPLAY");
    }
    static void TearDownTestSuite() {
        delete root_;
        delete folder_;
    }
    void SetUp() override {
        fs::remove(record());
        fs::remove(support::environment_journal(record()));
    }

    static fs::path record() { return *root_ / "opened.txt"; }

    // Runs the main context until the handler wrote `count` lines.
    static std::vector<std::string> opened(std::size_t count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<std::string> lines;
        while (std::chrono::steady_clock::now() < end) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            lines = support::journal_lines(record());
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }

    static TempDir *folder_;
    static fs::path *root_;
};

TempDir *SystemOpener::folder_ = nullptr;
fs::path *SystemOpener::root_ = nullptr;

TEST_F(SystemOpener, HandsAddressesToTheDefaultApplicationUnchanged) {
    auto opener = make_system_opener();
    opener->open("https://exemple.fr/aide?page=2#haut");
    EXPECT_EQ(opened(1), (std::vector<std::string>{"https://exemple.fr/aide?page=2#haut"}));
    fs::remove(record());
    opener->open("mailto:marie@exemple.fr");
    EXPECT_EQ(opened(1), (std::vector<std::string>{"mailto:marie@exemple.fr"}));
}

TEST_F(SystemOpener, HandsAFileToTheApplicationOfItsType) {
    const fs::path file = *root_ / "files" / "Facture été.PDF";
    std::ofstream(file) << "%PDF-1.4\n%%EOF\n";
    make_system_opener()->open(file.string());
    const auto lines = opened(1);
    ASSERT_EQ(lines.size(), 1u);
    // The handler may be given the path or its file:// address.
    std::string received = lines[0];
    if (received.starts_with("file://")) {
        gchar *path = g_filename_from_uri(received.c_str(), nullptr, nullptr);
        ASSERT_NE(path, nullptr);
        received = path;
        g_free(path);
    }
    EXPECT_EQ(received, file.string());
}

TEST_F(SystemOpener, WorksFromAnotherThread) {
    auto opener = make_system_opener();
    std::thread([&] { opener->open("https://exemple.fr/depuis-un-fil"); }).join();
    EXPECT_EQ(opened(1), (std::vector<std::string>{"https://exemple.fr/depuis-un-fil"}));
}

TEST_F(SystemOpener, WhatNoApplicationTakesIsDroppedQuietly) {
    auto opener = make_system_opener();
    opener->open("bramolet-inconnu:quelque-chose");
    opener->open("");
    opener->open("https://exemple.fr/apres");
    // Only the last one reached a handler, and nothing failed on the way.
    EXPECT_EQ(opened(1), (std::vector<std::string>{"https://exemple.fr/apres"}));
}

// The program runs with a cache folder of its own; the handler is the user's
// program and gets the user's value back, from the UI thread or another.
TEST_F(SystemOpener, TheHandlerGetsTheUsersValueBack) {
    struct Cas {
        std::optional<std::string> utilisateur; // nullopt: the user had none
        std::string recu;                       // what the handler sees
    };
    for (const Cas &cas :
         {Cas{"/home/marie/cache", "XDG_CACHE_HOME=/home/marie/cache"}, Cas{std::nullopt, "XDG_CACHE_HOME unset"}}) {
        SCOPED_TRACE(cas.recu);
        SetUp();
        ::setenv("XDG_CACHE_HOME", "/cache/du/programme/moteur", 1);
        support::FakeCore *core = nullptr;
        Paths paths;
        paths.user_environment = {{"XDG_CACHE_HOME", cas.utilisateur}};
        App app = support::make_fake_app(core, {}, paths);
        auto opener = make_system_opener();
        ASSERT_TRUE(opener->on_build(app));
        opener->open("https://exemple.fr/ici");
        std::thread([&] { opener->open("https://exemple.fr/ailleurs"); }).join();
        ASSERT_EQ(opened(2).size(), 2u);
        auto lines = support::journal_lines(support::environment_journal(record()));
        std::ranges::sort(lines);
        EXPECT_EQ(lines, (std::vector<std::string>{"https://exemple.fr/ailleurs " + cas.recu,
                                                   "https://exemple.fr/ici " + cas.recu}));
        // This process keeps its own.
        EXPECT_STREQ(std::getenv("XDG_CACHE_HOME"), "/cache/du/programme/moteur");
    }
    ::unsetenv("XDG_CACHE_HOME");
}

} // namespace
} // namespace bramolet::platform
