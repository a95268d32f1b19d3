// The window-state store: its file, what it restores and what it remembers.

#include "fake_core.hpp"
#include "fake_window.hpp"
#include "files.hpp"
#include "platform/file.hpp"
#include "platform/window_state.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bramolet::platform {
namespace {

namespace fs = std::filesystem;

using support::FakeWindow;

using support::file_names;
using support::read_file;
using support::write_file;

// The store reads nothing of the App but its paths.
App bare_app() {
    // The pointer is needed only to call make_fake_app; the tests in this file never look at the
    // fake core behind it.
    support::FakeCore *core = nullptr;
    return support::make_fake_app(core);
}

// Several tests spell these numbers out again in the calls they expect, such as "size 1024x700"
// and "position 150,90", so a change here must be repeated there. prev_x and prev_y equal x and y,
// as remember leaves them for a window in its normal state.
const WindowStateEntry sample{.width = 1024,
                              .height = 700,
                              .x = 150,
                              .y = 90,
                              .prev_x = 150,
                              .prev_y = 90,
                              .maximized = false,
                              .visible = true,
                              .decorated = true,
                              .fullscreen = false};

// ---------------------------------------------------------------------------
// The file

TEST(WindowStateFile, WritesTheTenMembersInTheirOrder) {
    const auto text = serialise_window_states({{"principale", sample}});
    // ordered_json keeps members in the order of the text. Plain nlohmann::json sorts its keys,
    // which would hide the written order from the check on keys below.
    const auto json = nlohmann::ordered_json::parse(text);
    ASSERT_TRUE(json.is_object());
    ASSERT_EQ(json.size(), 1u);
    const auto &entry = json.at("principale");
    std::vector<std::string> keys;
    for (const auto &[key, value] : entry.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible",
                                              "decorated", "fullscreen"}));
    EXPECT_EQ(entry["width"], 1024);
    EXPECT_EQ(entry["height"], 700);
    EXPECT_EQ(entry["x"], 150);
    EXPECT_EQ(entry["y"], 90);
    EXPECT_EQ(entry["maximized"], false);
    EXPECT_EQ(entry["decorated"], true);
}

TEST(WindowStateFile, RoundTripsEveryValue) {
    // The braces follow the order width, height, x, y, prev_x, prev_y, maximized, visible,
    // decorated, fullscreen. Positions include negative values, as on a screen left of the main
    // one, and each flag is true in one entry and false in the other, so a flag stuck at one value
    // on reading would show.
    const WindowStates states{
        {"principale", {1, 2, -3, -4, 5, 6, true, false, false, true}},
        {"autre", {2000, 1500, 3840, 0, -1920, 20, false, true, true, false}},
    };
    EXPECT_EQ(parse_window_states(serialise_window_states(states)), states);
}

TEST(WindowStateFile, AcceptsAnyWhitespaceAndMemberOrder) {
    // The members come in the exact reverse of the order the writer uses, with no whitespace at
    // all, so a reader that relied on the written layout would fail here.
    const auto states = parse_window_states(
        "{\"principale\":{\"fullscreen\":false,\"decorated\":true,\"visible\":true,\"maximized\":true,"
        "\"prev_y\":0,\"prev_x\":0,\"y\":90,\"x\":150,\"height\":700,\"width\":1024}}");
    ASSERT_EQ(states.size(), 1u);
    WindowStateEntry expected = sample;
    expected.maximized = true;
    expected.prev_x = expected.prev_y = 0;
    EXPECT_EQ(states.at("principale"), expected);
}

TEST(WindowStateFile, RestoresNothingFromWhatItCannotRead) {
    const std::string good = serialise_window_states({{"principale", sample}});
    // The value is itself parsed as JSON, so the caller picks its type: "1024" with inner quotes
    // becomes a string, 1 a number and null a null. The other nine members stay good, which pins a
    // rejection on the one that changed.
    const auto with = [&](const char *key, const char *value) {
        auto json = nlohmann::json::parse(good);
        json["principale"][key] = nlohmann::json::parse(value);
        return json.dump();
    };
    // Dropping a single member must reject the entry: the reader does not fill in a default for
    // it.
    const auto without = [&](const char *key) {
        auto json = nlohmann::json::parse(good);
        json["principale"].erase(key);
        return json.dump();
    };
    // The cases go from text that is no JSON, through JSON of the wrong shape, to a single bad
    // member. 4294967296 is 2^32: cut down to a 32-bit int it would become 0, a believable x, so
    // the range has to be checked before narrowing. Likewise 1024.5 must not be rounded to 1024,
    // nor 1 taken for true.
    const std::pair<const char *, std::string> cases[] = {
        {"empty", ""},
        {"not JSON", "la fenêtre était grande"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"an array", "[]"},
        {"a number", "42"},
        {"entry not an object", R"({"principale": [1, 2]})"},
        {"width as text", with("width", R"("1024")")},
        {"width with a fraction", with("width", "1024.5")},
        {"x beyond int", with("x", "4294967296")},
        {"y below int", with("y", "-4294967296")},
        {"maximized as a number", with("maximized", "1")},
        {"fullscreen null", with("fullscreen", "null")},
        {"prev_y missing", without("prev_y")},
        {"decorated missing", without("decorated")},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        // Bad text gives a result without the entry rather than an exception, which would fail the
        // test here.
        EXPECT_FALSE(parse_window_states(text).contains("principale"));
    }
}

TEST(WindowStateFile, KeepsTheGoodEntriesBesideABadOne) {
    auto json = nlohmann::json::parse(serialise_window_states({{"principale", sample}, {"autre", sample}}));
    // Entries are judged one by one: a width of the wrong type costs "autre" its own entry and
    // leaves its neighbour usable.
    json["autre"]["width"] = "large";
    const auto states = parse_window_states(json.dump());
    EXPECT_TRUE(states.contains("principale"));
    EXPECT_FALSE(states.contains("autre"));
}

TEST(WindowStateFile, AtomicWriteCreatesTheFolderAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path file = dir.path() / "fr.bramolet.windows" / ".window-state.json";
    ASSERT_TRUE(write_file_atomically(file, "{\"a\":1}").has_value());
    EXPECT_EQ(read_file(file), "{\"a\":1}");
    // The second write meets an existing file and has shorter content, 2 bytes after 7, so any
    // tail left over from the first would show in the comparison.
    ASSERT_TRUE(write_file_atomically(file, "{}").has_value());
    EXPECT_EQ(read_file(file), "{}");
    // The listing covers the folder of the target, so a temporary file left beside it after either
    // write would appear as a second name.
    EXPECT_EQ(file_names(file.parent_path()), (std::vector<std::string>{".window-state.json"}));
}

TEST(WindowStateFile, AFailedWriteLeavesNoTemporaryFileAndTheOldContent) {
    TempDir dir;
    // A folder where the file should be: the final rename cannot replace it.
    const fs::path blocked = dir.path() / ".window-state.json";
    fs::create_directory(blocked);
    // With a file inside, the folder is not empty, so neither a rename nor a plain remove can
    // clear it out of the way. The same file then shows that the failed write did not touch the
    // old content.
    write_file(blocked / "inside", "old");
    EXPECT_FALSE(write_file_atomically(blocked, "{}").has_value());
    EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{".window-state.json"}));
    EXPECT_EQ(read_file(blocked / "inside"), "old");

    // A file where the folder should be.
    const fs::path under_a_file = dir.path() / "plain" / ".window-state.json";
    write_file(dir.path() / "plain", "x");
    // The missing folder cannot be created because a regular file already has its name; this must
    // come back as a failed result, before there is a target to replace.
    EXPECT_FALSE(write_file_atomically(under_a_file, "{}").has_value());
}

// The store reads at most 1 MiB: a larger file is not read at all.
TEST(WindowStateFile, IsReadUpToOneMebibyte) {
    const std::string entry = serialise_window_states({{"principale", sample}});
    // 1 << 20 is 1048576 bytes. The two cases sit on either side of the limit and show that it is
    // inclusive.
    const std::uintmax_t limit = 1 << 20;
    struct Case {
        const char *name;
        std::uintmax_t size;
        bool restored;
    };
    for (const Case c : {Case{"exactly 1 MiB", limit, true}, Case{"one byte more", limit + 1, false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.path() / ".window-state.json";
        // JSON allows whitespace after the value, so the padding changes the size of the file and
        // not its meaning. A refusal can then come only from the size.
        write_file(file, entry + std::string(c.size - entry.size(), ' '));
        ASSERT_EQ(fs::file_size(file), c.size);
        // A new store for each case, so that an entry restored in the first cannot be mistaken for
        // one read in the second.
        WindowStateStore store(".window-state.json");
        store.load(file);
        EXPECT_EQ(store.entry("principale").has_value(), c.restored);
    }
}

// ---------------------------------------------------------------------------
// On a screen

TEST(WindowStateScreens, APositionCountsOnlyWhenEnoughOfTheWindowIsOnAScreen) {
    // A screen is given as position, size and scale, the first two in physical pixels. The main
    // screen therefore covers x from 0 to 2560 and y from 27 to 1440.
    const Screen left{{-1920, 0}, {1920, 1080}, 1.0};
    const Screen main{{0, 27}, {2560, 1413}, 1.0}; // a panel above
    const Screen hidpi{{2560, 0}, {1920, 1080}, 2.0};
    const std::vector<Screen> all{left, main, hidpi};
    const LogicalSize size{800, 600};
    struct Case {
        const char *name;
        PhysicalPosition position;
        std::vector<Screen> screens;
        bool expected;
    };
    // On the main screen, at scale 1, the window is 800 by 600 pixels. At x 2460 it shows 2560 -
    // 2460 = 100 columns, at 2540 only 20. At y -533 its bottom edge is at 67, which is 40 rows
    // below the top at 27; at -563 the bottom is at 37 and 10 rows show. The accepted minimum thus
    // lies between 20 and 100 across, and between 10 and 40 down.
    const Case cases[] = {
        {"inside the main screen", {100, 100}, all, true},
        {"on the screen left of the main one", {-1500, 200}, all, true},
        {"on the scaled screen", {3000, 100}, all, true},
        {"beyond every screen", {9000, 100}, all, false},
        {"below every screen", {100, 5000}, all, false},
        {"on a screen now unplugged", {-1500, 200}, {main}, false},
        {"mostly off the right edge, 100 px left", {2460, 100}, {main}, true},
        {"only a 20 px sliver on the right edge", {2540, 100}, {main}, false},
        {"title bar above the top, 40 px still showing", {100, -533}, {main}, true},
        {"only 10 px of the bottom showing", {100, -563}, {main}, false},
        {"no screens at all", {100, 100}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lies_on_a_screen(c.position, size, c.screens), c.expected);
    }
}

// ---------------------------------------------------------------------------
// The store

TEST(WindowStateStore, RestoresTheSavedEntryOfTheWindowsLabel) {
    TempDir dir;
    const fs::path file = dir.path() / ".window-state.json";
    write_file(file, serialise_window_states({{"principale", sample}}));
    WindowStateStore store(".window-state.json");
    store.load(file);

    App app = bare_app();
    FakeWindow window;
    store.on_window_created(app, window);
    // The fake window logs its requests in order, so this checks the sequence as well as the
    // values. The false maximized and fullscreen flags produce no request, and neither does
    // visible.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"decorated", "size 1024x700", "position 150,90"}));

    // The entry is looked up by label, and the file has none for "autre", so this window is left
    // as it was created.
    FakeWindow other("autre");
    store.on_window_created(app, other);
    EXPECT_TRUE(other.calls.empty());
}

TEST(WindowStateStore, RestoresTheNormalGeometryBeforeMaximizingOrGoingFullScreen) {
    WindowStateStore store(".window-state.json");
    TempDir dir;
    WindowStateEntry saved = sample;
    saved.maximized = true;
    saved.fullscreen = true;
    saved.decorated = false;
    write_file(dir.path() / "f.json", serialise_window_states({{"principale", saved}}));
    store.load(dir.path() / "f.json");
    App app = bare_app();
    FakeWindow window;
    store.on_window_created(app, window);
    // The order matters: size and position have to be set while the window is still normal, so
    // that leaving the maximized or full-screen state returns to 1024x700 at 150,90.
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"undecorated", "size 1024x700", "position 150,90", "maximize", "fullscreen"}));
}

TEST(WindowStateStore, LeavesThePositionAloneWhenItIsOffEveryScreen) {
    WindowStateStore store(".window-state.json");
    TempDir dir;
    WindowStateEntry saved = sample;
    saved.x = 4000; // a second screen that is gone
    write_file(dir.path() / "f.json", serialise_window_states({{"principale", saved}}));
    store.load(dir.path() / "f.json");
    App app = bare_app();
    FakeWindow window;
    store.on_window_created(app, window);
    // An unusable position does not spoil the rest of the entry: decoration and size are still
    // applied.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"decorated", "size 1024x700"}));
}

// What a new window is asked when the file holds `saved` for its label.
std::vector<std::string> calls_restoring(const WindowStateEntry &saved) {
    TempDir dir;
    write_file(dir.path() / "f.json", serialise_window_states({{"principale", saved}}));
    WindowStateStore store(".window-state.json");
    store.load(dir.path() / "f.json");
    App app = bare_app();
    FakeWindow window;
    store.on_window_created(app, window);
    return window.calls;
}

// A saved size of nothing is not applied; the place still is, judged with the
// window's own size.
TEST(WindowStateStore, AZeroOrNegativeSizeIsNotApplied) {
    // One dimension of zero or less is enough to drop the whole size; the good one is not applied
    // alone.
    const std::pair<int, int> sizes[] = {{0, 700}, {1024, 0}, {-1024, 700}, {1024, -1}, {0, 0}};
    for (const auto &[width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        WindowStateEntry saved = sample;
        saved.width = width;
        saved.height = height;
        EXPECT_EQ(calls_restoring(saved), (std::vector<std::string>{"decorated", "position 150,90"}));
    }
}

TEST(WindowStateStore, AGarbledFileRestoresNothing) {
    TempDir dir;
    // The text stops in the middle of an entry whose width was already readable. Nothing of it may
    // be kept, and load must return normally.
    write_file(dir.path() / "f.json", "{\"principale\": {\"width\": 1024, \"height\"");
    WindowStateStore store(".window-state.json");
    store.load(dir.path() / "f.json");
    App app = bare_app();
    FakeWindow window;
    store.on_window_created(app, window);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_FALSE(store.entry("principale").has_value());
}

TEST(WindowStateStore, HonoursItsFlags) {
    TempDir dir;
    WindowStateEntry saved = sample;
    saved.maximized = true;
    write_file(dir.path() / "f.json", serialise_window_states({{"principale", saved}}));
    // The flags not named keep their defaults, which leave size and decoration followed.
    WindowStateStore store(".window-state.json", {.position = false, .maximized = false});
    store.load(dir.path() / "f.json");
    App app = bare_app();
    FakeWindow window;
    window.position = {300, 200};
    store.on_window_created(app, window);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"decorated", "size 1024x700"}));

    // The window has now moved and been resized, and it is not maximized, so each value differs
    // from the loaded entry. What remember takes over and what it leaves alone can be told apart.
    window.position = {310, 210};
    window.inner = {1000, 650};
    store.remember(window);
    const auto remembered = store.entry("principale");
    ASSERT_TRUE(remembered.has_value());
    EXPECT_EQ(remembered->width, 1000); // size followed
    EXPECT_EQ(remembered->x, 150);      // position not followed
    // A state switched off by a flag keeps its loaded value when the entry is updated; it is not
    // reset, so saving does not lose it.
    EXPECT_TRUE(remembered->maximized); // nor the maximized state: as loaded
}

TEST(WindowStateStore, RemembersANormalWindowAsItIs) {
    WindowStateStore store(".window-state.json");
    FakeWindow window;
    window.screen_list = {Screen{{0, 0}, {3840, 2160}, 2.0}};
    window.inner = {1600, 1200}; // physical pixels at scale 2
    window.position = {400, 300};
    window.visible = false;
    window.decorated = false;
    store.remember(window);
    // The size is stored in logical pixels, 1600 / 2 = 800 by 1200 / 2 = 600, while the position
    // stays physical at 400,300. For a normal window prev_x and prev_y take the same position.
    EXPECT_EQ(store.entry("principale"), (WindowStateEntry{800, 600, 400, 300, 400, 300, false, false, false, false}));
}

TEST(WindowStateStore, AMaximizedWindowKeepsItsLastNormalGeometry) {
    TempDir dir;
    write_file(dir.path() / "f.json", serialise_window_states({{"principale", sample}}));
    WindowStateStore store(".window-state.json");
    store.load(dir.path() / "f.json");
    App app = bare_app();
    FakeWindow window;
    store.on_window_created(app, window);
    window.maximized = true;
    window.inner = {1920, 1040};
    window.position = {0, 0};
    store.remember(window);
    // While the window is maximized, width, height, x and y keep the normal geometry, here the
    // loaded 1024x700 at 150,90. The present position 0,0 goes into prev_x and prev_y instead, and
    // 1920x1040 is not stored.
    WindowStateEntry expected = sample;
    expected.prev_x = expected.prev_y = 0;
    expected.maximized = true;
    EXPECT_EQ(store.entry("principale"), expected);
}

// Resized, then maximized in the same session: the geometry to return to is
// the one it had just before, not the file's nor the maximized one.
TEST(WindowStateStore, AWindowResizedThenMaximizedKeepsItsNewNormalGeometry) {
    TempDir dir;
    write_file(dir.path() / "f.json", serialise_window_states({{"principale", sample}}));
    // The expected entry is the same in both rounds: the normal geometry comes from the change
    // seen in this session, whether or not a file was loaded first.
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "with a saved geometry" : "without one");
        WindowStateStore store(".window-state.json");
        if (known) store.load(dir.path() / "f.json");
        App app = bare_app();
        FakeWindow window;
        store.on_window_created(app, window);
        window.inner = {1000, 640};
        window.position = {210, 120};
        // This call has to come while the window is still normal: it is what records 1000x640 at
        // 210,120 as the geometry to return to.
        store.on_window_changed(app, window);
        window.maximized = true;
        window.inner = {1920, 1040};
        window.position = {0, 0};
        store.on_window_changed(app, window); // the maximized geometry is not followed
        store.on_window_destroyed(app, window);
        // x and y hold the last normal position, 210,120, and prev_x and prev_y the maximized one,
        // 0,0.
        EXPECT_EQ(store.entry("principale"), (WindowStateEntry{1000, 640, 210, 120, 0, 0, true, true, true, false}));
    }
}

TEST(WindowStateStore, AMaximizedWindowWithNoKnownGeometryKeepsItsPresentOne) {
    WindowStateStore store(".window-state.json");
    FakeWindow window;
    // Full screen counts like maximized here: its geometry is normally not taken as the one to
    // return to. With no file loaded and no earlier change seen there is nothing better, so the
    // present 1920x1080 at 0,0 is stored.
    window.fullscreen = true;
    window.inner = {1920, 1080};
    store.remember(window);
    EXPECT_EQ(store.entry("principale"), (WindowStateEntry{1920, 1080, 0, 0, 0, 0, false, true, true, true}));
}

TEST(WindowStateStore, LoadsAtBuildRemembersAtDestructionAndSavesAtExit) {
    TempDir dir;
    const fs::path data_dir = dir.path() / "fr.bramolet.windows";
    const fs::path file = data_dir / ".window-state.json";
    fs::create_directory(data_dir);
    write_file(file, serialise_window_states({{"principale", sample}, {"ancienne", sample}}));

    support::FakeCore *core = nullptr;
    // The first path is the data folder, where the store looks for the file name it was
    // constructed with.
    App app = support::make_fake_app(core, {}, Paths{data_dir, dir.path()});
    WindowStateStore store(".window-state.json");
    // on_build loads the file, so it has to run before the first on_window_created, which reads
    // the loaded entries.
    ASSERT_EQ(store.on_build(app).value(), BuildStep::Continue);
    FakeWindow window;
    store.on_window_created(app, window);
    EXPECT_EQ(window.position.x, 150);

    window.inner = {900, 650};
    window.position = {40, 60};
    // Destruction updates the entry in memory, and on_exit writes the entries to the file. The
    // reverse order would save the geometry from before the move.
    store.on_window_destroyed(app, window);
    store.on_exit(app);

    const auto saved = parse_window_states(read_file(file));
    EXPECT_EQ(saved.at("principale"), (WindowStateEntry{900, 650, 40, 60, 40, 60, false, true, true, false}));
    EXPECT_EQ(saved.at("ancienne"), sample); // windows not seen this time keep their entry
    EXPECT_EQ(file_names(data_dir), (std::vector<std::string>{".window-state.json"}));
}

TEST(WindowStateStore, AMissingFolderIsCreatedAtExit) {
    TempDir dir;
    const fs::path data_dir = dir.path() / "absent" / "fr.bramolet.windows";
    support::FakeCore *core = nullptr;
    App app = support::make_fake_app(core, {}, Paths{data_dir, dir.path()});
    WindowStateStore store(".window-state.json");
    // A file that does not exist yet, as on a first run, is no error: the build goes on with no
    // entries.
    ASSERT_EQ(store.on_build(app).value(), BuildStep::Continue);
    FakeWindow window;
    store.on_window_created(app, window);
    EXPECT_TRUE(window.calls.empty());
    store.on_window_destroyed(app, window);
    store.on_exit(app);
    // Two folder levels were missing, "absent" and the one inside it, and both are created when
    // the file is saved. The entry comes from the destroyed window alone, as nothing was loaded.
    EXPECT_TRUE(parse_window_states(read_file(data_dir / ".window-state.json")).contains("principale"));
}

} // namespace
} // namespace bramolet::platform
