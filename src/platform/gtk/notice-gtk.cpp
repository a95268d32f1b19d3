#include "platform/gtk/notice-gtk.hpp"

#include "platform/gtk/gobject.hpp"

#include <memory>
#include <utility>

namespace bramolet::platform::gtk {
namespace {

// On the GtkWindow: the bar it shows now, or nothing.
constexpr const char *shown_key = "bramolet-avis";
// On the bar: its parts.
constexpr const char *parts_key = "bramolet-avis-parties";
// On an action button: what it runs.
constexpr const char *action_key = "bramolet-avis-action";

struct Parts {
    GtkWidget *label = nullptr;
    std::vector<GtkWidget *> actions;
    GtkWidget *close = nullptr;
};

// The theme's notification box has square top corners, made to hang from
// the top edge; this one floats above the bottom of the page.
constexpr const char *bar_css = "#bramolet-avis { border-radius: 6px; }";

GtkOverlay *overlay_of(GtkWindow *window) {
    GtkWidget *child = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    return child && GTK_IS_OVERLAY(child) ? GTK_OVERLAY(child) : nullptr;
}

GtkWidget *shown_bar(GtkWindow *window) {
    return static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(window), shown_key));
}

void on_action(GtkButton *button, gpointer bar) {
    const auto *action = static_cast<const NoticeAction *>(g_object_get_data(G_OBJECT(button), action_key));
    if (!action) return;
    // The bar goes first, and this action with it: what it runs may show
    // the next notice.
    const std::function<void()> run = action->run;
    gtk_widget_destroy(GTK_WIDGET(bar));
    run();
}

GtkWidget *build_bar(Notice notice) {
    GtkWidget *bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_name(bar, "bramolet-avis");
    GtkStyleContext *style = gtk_widget_get_style_context(bar);
    gtk_style_context_add_class(style, "app-notification");
    GRef<GtkCssProvider> css(gtk_css_provider_new());
    if (gtk_css_provider_load_from_data(css.get(), bar_css, -1, nullptr))
        gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_widget_set_halign(bar, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(bar, GTK_ALIGN_END);
    gtk_widget_set_margin_bottom(bar, 16);
    gtk_widget_set_margin_start(bar, 16);
    gtk_widget_set_margin_end(bar, 16);
    atk_object_set_role(gtk_widget_get_accessible(bar), ATK_ROLE_NOTIFICATION);

    auto parts = std::make_unique<Parts>();
    // Plain text: a file name is never read as markup or mnemonics.
    parts->label = gtk_label_new(notice.text.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(parts->label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(parts->label), 60);
    gtk_label_set_xalign(GTK_LABEL(parts->label), 0);
    gtk_widget_set_tooltip_text(parts->label, notice.text.c_str());
    gtk_box_pack_start(GTK_BOX(bar), parts->label, TRUE, TRUE, 0);

    for (NoticeAction &action : notice.actions) {
        GtkWidget *button = gtk_button_new_with_label(action.label.c_str());
        // The page keeps the keyboard: a click on the bar does not take it.
        gtk_widget_set_focus_on_click(button, FALSE);
        g_object_set_data_full(G_OBJECT(button), action_key, new NoticeAction(std::move(action)),
                               [](gpointer a) { delete static_cast<NoticeAction *>(a); });
        g_signal_connect(button, "clicked", G_CALLBACK(on_action), bar);
        gtk_box_pack_start(GTK_BOX(bar), button, FALSE, FALSE, 0);
        parts->actions.push_back(button);
    }

    parts->close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(parts->close, "Fermer");
    gtk_widget_set_focus_on_click(parts->close, FALSE);
    gtk_button_set_relief(GTK_BUTTON(parts->close), GTK_RELIEF_NONE);
    g_signal_connect_swapped(parts->close, "clicked", G_CALLBACK(gtk_widget_destroy), bar);
    gtk_box_pack_start(GTK_BOX(bar), parts->close, FALSE, FALSE, 0);

    g_object_set_data_full(G_OBJECT(bar), parts_key, parts.release(),
                           [](gpointer p) { delete static_cast<Parts *>(p); });
    return bar;
}

} // namespace

Result<void> show_notice_bar(GtkWindow *window, Notice notice) {
    GtkOverlay *overlay = overlay_of(window);
    if (!overlay) return fail("no page to show a notice over");
    // One notice at a time: the newest is the one that matters.
    if (GtkWidget *previous = shown_bar(window)) gtk_widget_destroy(previous);
    GtkWidget *bar = build_bar(std::move(notice));
    gtk_overlay_add_overlay(overlay, bar);
    g_object_set_data(G_OBJECT(window), shown_key, bar);
    g_signal_connect_object(bar, "destroy", G_CALLBACK(+[](GtkWidget *gone, gpointer w) {
                                if (g_object_get_data(G_OBJECT(w), shown_key) == gone)
                                    g_object_set_data(G_OBJECT(w), shown_key, nullptr);
                            }),
                            window, GConnectFlags(0));
    gtk_widget_show_all(bar);
    return {};
}

std::optional<NoticeBar> notice_of(GtkWindow *window) {
    GtkWidget *bar = window ? shown_bar(window) : nullptr;
    if (!bar || !gtk_widget_get_visible(bar)) return std::nullopt;
    const auto *parts = static_cast<const Parts *>(g_object_get_data(G_OBJECT(bar), parts_key));
    if (!parts) return std::nullopt;
    return NoticeBar{bar, gtk_label_get_text(GTK_LABEL(parts->label)), parts->actions, parts->close};
}

} // namespace bramolet::platform::gtk
