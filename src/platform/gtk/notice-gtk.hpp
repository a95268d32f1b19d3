#pragma once
// The window's notice bar: a small box over the bottom of the page, in the
// window's overlay beside the find bar, that leaves the page usable.

#include "platform/window.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

namespace bramolet::platform::gtk {

// Shows `notice` over the page of `window` (a window that
// add_browser_behaviour filled), in place of the notice shown before.
[[nodiscard]] Result<void> show_notice_bar(GtkWindow *window, Notice notice);

// The notice bar of a window, while it is shown: its text, its action
// buttons in order, and its close button (tests read and press them).
struct NoticeBar {
    GtkWidget *bar = nullptr;
    std::string text;
    std::vector<GtkWidget *> actions;
    GtkWidget *close = nullptr;
};
[[nodiscard]] std::optional<NoticeBar> notice_of(GtkWindow *window);

} // namespace bramolet::platform::gtk
