#pragma once
// The settings of a plain test window labelled `principale`, for tests that
// open a window of their own instead of the program's.

#include "platform/window.hpp"
#include "shell/configuration.hpp"

#include <string>

namespace bramolet::support {

[[nodiscard]] inline platform::WindowSettings test_window_settings(std::string url = "about:blank",
                                                                   std::string title = "Bramolet",
                                                                   platform::LogicalSize size = {800, 600},
                                                                   platform::LogicalSize min_size = {}) {
    platform::WindowSettings settings;
    settings.label = shell::label_principale;
    settings.url = std::move(url);
    settings.title = std::move(title);
    settings.inner_size = size;
    settings.min_inner_size = min_size;
    return settings;
}

} // namespace bramolet::support
