// Window-state store: the file format and the restore/remember logic. Only
// the atomic file write differs between platforms.

#include "platform/window_state.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace bramolet::platform {

namespace {

// A state file is a few hundred bytes; anything this large is not ours.
constexpr std::uintmax_t max_file_size = 1 << 20;

// How much of a window must lie on a screen for its saved position to count.
constexpr int min_visible_width = 64;
constexpr int min_visible_height = 32;

// Accepts a JSON integer that fits an `int` and nothing else: 800.0, "800" and 2147483648 all give
// nullopt, so no value is silently rounded or cut.
std::optional<int> whole_number(const nlohmann::json &value) {
    // Must come before the next test, because the library's `is_number_integer` is true for
    // unsigned numbers as well. Read as signed, 18446744073709551615 would become -1 and pass the
    // range check.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(number);
    }
    return std::nullopt;
}

// All or nothing: one missing or mistyped member rejects the whole entry, so a half-filled one
// never reaches `restore`. Members it does not know are ignored.
std::optional<WindowStateEntry> entry_of(const nlohmann::json &value) {
    if (!value.is_object()) return std::nullopt;
    WindowStateEntry entry;
    // Pairs each key with the field it fills. The keys must match those that
    // `serialise_window_states` writes, or saved entries are dropped on the next load.
    const std::pair<const char *, int *> numbers[] = {{"width", &entry.width},   {"height", &entry.height},
                                                      {"x", &entry.x},           {"y", &entry.y},
                                                      {"prev_x", &entry.prev_x}, {"prev_y", &entry.prev_y}};
    for (const auto &[key, target] : numbers) {
        const auto member = value.find(key);
        if (member == value.end()) return std::nullopt;
        const auto number = whole_number(*member);
        if (!number) return std::nullopt;
        *target = *number;
    }
    const std::pair<const char *, bool *> flags[] = {{"maximized", &entry.maximized},
                                                     {"visible", &entry.visible},
                                                     {"decorated", &entry.decorated},
                                                     {"fullscreen", &entry.fullscreen}};
    for (const auto &[key, target] : flags) {
        const auto member = value.find(key);
        if (member == value.end() || !member->is_boolean()) return std::nullopt;
        *target = member->get<bool>();
    }
    return entry;
}

// Zero, negative and NaN factors become 1.0, so callers can divide by the result.
double scale_of(double factor) {
    return factor > 0 ? factor : 1.0;
}

// Length of the overlap of [a, a + a_length) and [b, b + b_length).
long long overlap(long long a, long long a_length, long long b, long long b_length) {
    // The clamp to 0 covers ranges that do not meet. For a window at -50, 100 wide, on a screen
    // from 0 to 1920, it is min(50, 1920) - max(-50, 0) = 50. The sums are taken in `long long`,
    // where two `int` values cannot overflow.
    return std::max(0LL, std::min(a + a_length, b + b_length) - std::max(a, b));
}

// Converts physical pixels to the logical ones that `set_size` takes: 1500 pixels at a factor of
// 1.5 give 1000. Only a failed size query gives nullopt.
std::optional<LogicalSize> logical_inner_size(NativeWindow &window) {
    const auto inner = window.inner_size();
    if (!inner) return std::nullopt;
    double scale = 1.0;
    // Two tests, as the query itself may fail or may succeed without naming a screen; either way
    // the scale stays 1.0.
    if (const auto screen = window.current_screen(); screen && *screen) scale = scale_of((*screen)->scale_factor);
    return LogicalSize{inner->width / scale, inner->height / scale};
}

} // namespace

WindowStates parse_window_states(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value instead of a throw, and the
    // next line turns it into an empty map.
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) return {};
    WindowStates states;
    // Entries are judged one by one, so a bad one loses only its own label.
    for (const auto &[label, value] : json.items())
        if (auto entry = entry_of(value)) states.emplace(label, *entry);
    return states;
}

std::string serialise_window_states(const WindowStates &states) {
    // The ordered variant keeps members in insertion order; the library's plain `json` would sort
    // them by key.
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    for (const auto &[label, entry] : states) {
        nlohmann::ordered_json value = nlohmann::ordered_json::object();
        value["width"] = entry.width;
        value["height"] = entry.height;
        value["x"] = entry.x;
        value["y"] = entry.y;
        value["prev_x"] = entry.prev_x;
        value["prev_y"] = entry.prev_y;
        value["maximized"] = entry.maximized;
        value["visible"] = entry.visible;
        value["decorated"] = entry.decorated;
        value["fullscreen"] = entry.fullscreen;
        root[label] = std::move(value);
    }
    // The `replace` handler writes a substitute character for invalid UTF-8 in a label, where the
    // default handler would throw.
    return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Width and height must both show enough on the same screen. With an 800-wide window at scale 1
// and a work area from 0 to 1920, x = 1856 leaves 64 pixels and passes, while x = 1860 leaves 60
// and fails. An empty screen list gives false.
bool lies_on_a_screen(PhysicalPosition position, LogicalSize size, const std::vector<Screen> &screens) {
    return std::ranges::any_of(screens, [&](const Screen &screen) {
        // The logical size is converted anew for each screen, since the window would take up a
        // different number of physical pixels on each.
        const double scale = scale_of(screen.scale_factor);
        const auto width = std::llround(std::max(size.width, 1.0) * scale);
        const auto height = std::llround(std::max(size.height, 1.0) * scale);
        const auto &area = screen.work_area_position;
        const auto &extent = screen.work_area_size;
        // A window smaller than the minimum cannot reach it, so it must lie wholly within the work
        // area in that direction.
        return overlap(position.x, width, area.x, extent.width) >= std::min<long long>(min_visible_width, width) &&
               overlap(position.y, height, area.y, extent.height) >= std::min<long long>(min_visible_height, height);
    });
}

WindowStateStore::WindowStateStore(std::string file_name, WindowStateFlags flags, std::shared_ptr<Files> files)
    : file_name_(std::move(file_name)), flags_(flags), files_(std::move(files)) {}

Result<BuildStep> WindowStateStore::on_build(App &app) {
    // Without a data folder there is nothing to restore and nowhere to save.
    if (!app.paths().data_dir.empty()) {
        // Set only here. While it stays empty, `on_exit` writes nothing.
        file_ = app.paths().data_dir / file_name_;
        // What a save cut short by a crash left beside the file goes now.
        files_->remove_stale_temporaries(file_);
        load(file_);
    }
    return BuildStep::Continue;
}

void WindowStateStore::on_window_created(App &app, Window &window) {
    (void)app;
    if (const auto saved = entry(window.label())) restore(window, *saved);
}

// Leaves the whole entry alone in those states, flags included; `remember` records them when the
// window is destroyed.
void WindowStateStore::on_window_changed(App &app, Window &window) {
    (void)app;
    // A maximized or full-screen window's geometry is not the one to return to.
    if (window.is_maximized().value_or(false) || window.is_fullscreen().value_or(false)) return;
    remember(window);
}

void WindowStateStore::on_window_destroyed(App &app, Window &window) {
    (void)app;
    // The window should still answer queries here: a failed one keeps the known geometry, but
    // counts as neither maximized nor full screen.
    remember(window);
}

void WindowStateStore::on_exit(App &app) {
    (void)app;
    if (!file_.empty()) (void)save(file_); // a failed save only loses the geometry
}

void WindowStateStore::load(const std::filesystem::path &file) {
    const auto text = files_->read_small(file, max_file_size);
    // Replaces the whole map, so a failed read also clears what was remembered before.
    states_ = text ? parse_window_states(*text) : WindowStates{};
}

Result<void> WindowStateStore::save(const std::filesystem::path &file) const {
    return files_->replace_atomically(file, serialise_window_states(states_));
}

std::optional<WindowStateEntry> WindowStateStore::entry(std::string_view label) const {
    // The map's transparent `std::less<>` lets a `string_view` be looked up without building a
    // string.
    const auto found = states_.find(label);
    if (found == states_.end()) return std::nullopt;
    return found->second;
}

// Each step ignores its own failure, so a refused call does not hold back the following ones.
void WindowStateStore::restore(NativeWindow &window, const WindowStateEntry &saved) const {
    // Decorations first: they change how the size is measured.
    if (flags_.decorations) (void)window.set_decorated(saved.decorated);
    // A default entry has size 0 x 0, and stays so when the size is not recorded; `set_size` would
    // refuse it.
    const bool usable_size = saved.width > 0 && saved.height > 0;
    if (flags_.size && usable_size)
        (void)window.set_size({static_cast<double>(saved.width), static_cast<double>(saved.height)});
    if (flags_.position) {
        // The visibility check needs the size the window will have: the saved one if it was just
        // applied, otherwise its present one.
        std::optional<LogicalSize> size;
        if (flags_.size && usable_size)
            size = LogicalSize{static_cast<double>(saved.width), static_cast<double>(saved.height)};
        else
            size = logical_inner_size(window);
        const auto screens = window.screens();
        // A screen unplugged since: the window keeps the place it was given.
        if (size && screens && lies_on_a_screen({saved.x, saved.y}, *size, *screens))
            (void)window.set_position({saved.x, saved.y});
    }
    // The normal geometry is in place before the window leaves it.
    if (flags_.maximized && saved.maximized) (void)window.set_maximized(true);
    if (flags_.fullscreen && saved.fullscreen) (void)window.set_fullscreen(true);
}

void WindowStateStore::remember(NativeWindow &window) {
    const std::string label = window.label();
    const auto known = entry(label);
    // Starting from the known entry keeps the old value of whatever a flag excludes or a query
    // fails to tell.
    WindowStateEntry state = known.value_or(WindowStateEntry{});
    const bool maximized = window.is_maximized().value_or(false);
    const bool fullscreen = window.is_fullscreen().value_or(false);
    // A maximized or full-screen window keeps the normal geometry it had; with
    // none known, its present one is the best there is.
    const bool take_geometry = (!maximized && !fullscreen) || !known;

    if (flags_.position) {
        if (const auto position = window.outer_position()) {
            // Follows the window in every state. If the known place is 100, 80 and the maximized
            // window reports -8, -8, then x, y stay 100, 80 and only these two become -8, -8.
            state.prev_x = position->x;
            state.prev_y = position->y;
            if (take_geometry) {
                state.x = position->x;
                state.y = position->y;
            }
        }
    }
    if (flags_.size && take_geometry) {
        if (const auto size = logical_inner_size(window)) {
            // Stored as whole logical pixels: 1501 physical pixels at 1.5 are 1000.67 and become
            // 1001.
            state.width = static_cast<int>(std::lround(size->width));
            state.height = static_cast<int>(std::lround(size->height));
        }
    }
    if (flags_.maximized) state.maximized = maximized;
    if (flags_.fullscreen) state.fullscreen = fullscreen;
    if (flags_.visible) state.visible = window.is_visible().value_or(state.visible);
    if (flags_.decorations) state.decorated = window.is_decorated().value_or(state.decorated);
    states_.insert_or_assign(label, state);
}

} // namespace bramolet::platform
