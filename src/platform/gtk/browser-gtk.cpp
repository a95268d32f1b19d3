#include "platform/gtk/browser-gtk.hpp"
#include "platform/browser_keys.hpp"
#include "platform/gtk/webkit-refs.hpp"

#include <gtk/gtkunixprint.h>

#include <deque>
#include <memory>
#include <vector>

namespace bramolet::platform::gtk {
namespace {

// Where a view keeps its browser state.
constexpr const char *state_key = "bramolet-browser";
// The find bar asks the engine to count this many matches at most.
constexpr guint max_matches = 1000;

// What the engine will answer next: it answers every search and every step
// once, in order, with found-text or failed-to-find-text.
enum class Pending { New, Next, Previous };

struct Browser {
    GtkWindow *window = nullptr;
    WebKitWebView *view = nullptr;
    // Held until the view goes: the engine may still answer a search while
    // the window's widgets are being destroyed.
    GtkWidget *bar = nullptr;
    GtkWidget *entry = nullptr;
    GtkWidget *status = nullptr;
    std::vector<GRef<GtkWidget>> kept; // the references that hold the three
    GtkWidget *print_dialog = nullptr; // while it is shown
    FindState find;
    std::deque<Pending> pending;
    double wheel = 0; // smooth scrolling's share of a zoom step
};

Browser *browser_of(WebKitWebView *view) {
    return static_cast<Browser *>(g_object_get_data(G_OBJECT(view), state_key));
}

BrowserKey key_of(guint keyval) {
    using enum BrowserKey;
    switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
        return Plus;
    case GDK_KEY_equal:
        return Equal;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
        return Minus;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
        return Digit0;
    case GDK_KEY_f:
        return F;
    case GDK_KEY_g:
        return G;
    case GDK_KEY_p:
        return P;
    case GDK_KEY_r:
        return R;
    case GDK_KEY_i:
        return I;
    case GDK_KEY_F3:
        return F3;
    case GDK_KEY_F5:
        return F5;
    case GDK_KEY_F12:
        return F12;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return Left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return Right;
    default:
        return Other;
    }
}

// The key as the shortcut means it. On a layout where the symbol needs a
// level the chord does not select ("0" on a French keyboard) or on a
// non-Latin one, the same physical key's other symbols count too, the
// event's group first, then the first group.
BrowserKey chord_key(GdkEventKey *event) {
    const BrowserKey direct = key_of(event->keyval);
    if (direct != BrowserKey::Other) return direct;
    GdkKeymapKey *raw_keys = nullptr;
    guint *raw_keyvals = nullptr;
    gint n = 0;
    BrowserKey found = BrowserKey::Other;
    GdkKeymap *keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    if (!gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &raw_keys, &raw_keyvals, &n)) return found;
    const GMalloc<GdkKeymapKey> keys(raw_keys);
    const GMalloc<guint> keyvals(raw_keyvals);
    for (const guint group : {guint(event->group), 0u})
        for (gint i = 0; i < n && found == BrowserKey::Other; ++i)
            if (keys.get()[i].group == static_cast<gint>(group) && keys.get()[i].level <= 1)
                found = key_of(keyvals.get()[i]);
    return found;
}

KeyChord chord_of(GdkEventKey *event) {
    return {chord_key(event), bool(event->state & GDK_CONTROL_MASK), bool(event->state & GDK_SHIFT_MASK),
            bool(event->state & GDK_MOD1_MASK)};
}

bool developer_tools_enabled(WebKitWebView *view) {
    return webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
}

// Find in page.

void show_status(Browser &b) {
    const char *query = gtk_entry_get_text(GTK_ENTRY(b.entry));
    const std::string text = query && *query ? find_status(b.find) : std::string();
    gtk_label_set_text(GTK_LABEL(b.status), text.c_str());
}

void search(Browser &b) {
    const char *query = gtk_entry_get_text(GTK_ENTRY(b.entry));
    WebKitFindController *finder = webkit_web_view_get_find_controller(b.view);
    b.find = {};
    if (!query || !*query) {
        webkit_find_controller_search_finish(finder);
        show_status(b);
        return;
    }
    b.pending.push_back(Pending::New);
    webkit_find_controller_search(finder, query, WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
                                  max_matches);
}

// The bar opens on its last text, selected: typing replaces it, Enter
// searches it again. Searching at once would take the selection away: the
// engine selects the match in the page, which takes the primary selection,
// and an entry that loses it unselects its text.
void open_find(Browser &b) {
    gtk_widget_show(b.bar);
    gtk_widget_grab_focus(b.entry);
    gtk_editable_select_region(GTK_EDITABLE(b.entry), 0, -1);
}

void step_find(Browser &b, bool forward) {
    if (!gtk_widget_get_visible(b.bar)) return open_find(b);
    if (b.find.matches == 0) return search(b);
    WebKitFindController *finder = webkit_web_view_get_find_controller(b.view);
    b.pending.push_back(forward ? Pending::Next : Pending::Previous);
    if (forward)
        webkit_find_controller_search_next(finder);
    else
        webkit_find_controller_search_previous(finder);
}

void close_find(Browser &b) {
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(b.view));
    b.find = {};
    gtk_label_set_text(GTK_LABEL(b.status), "");
    gtk_widget_hide(b.bar);
    gtk_widget_grab_focus(GTK_WIDGET(b.view));
}

void on_found(WebKitFindController *, guint count, gpointer view) {
    Browser *b = browser_of(WEBKIT_WEB_VIEW(view));
    if (!b || b->pending.empty()) return;
    const Pending answered = b->pending.front();
    b->pending.pop_front();
    // A search counts the matches; a step only says that it found one.
    if (answered == Pending::New) {
        b->find.more = count == G_MAXUINT;
        b->find.matches = b->find.more ? max_matches : count;
        b->find.current = b->find.matches ? 1 : 0;
    } else {
        b->find.current = step_match(b->find.current, b->find.matches, answered == Pending::Next);
    }
    show_status(*b);
}

void on_not_found(WebKitFindController *, gpointer view) {
    Browser *b = browser_of(WEBKIT_WEB_VIEW(view));
    if (!b || b->pending.empty()) return;
    b->pending.pop_front();
    b->find = {};
    show_status(*b);
}

gboolean on_entry_key(GtkWidget *, GdkEventKey *event, gpointer view) {
    Browser *b = browser_of(WEBKIT_WEB_VIEW(view));
    if (!b) return FALSE;
    switch (event->keyval) {
    case GDK_KEY_Escape:
        close_find(*b);
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        step_find(*b, !(event->state & GDK_SHIFT_MASK));
        return TRUE;
    default:
        return FALSE;
    }
}

GtkWidget *icon_button(const char *icon, const char *tooltip, GCallback clicked, WebKitWebView *view) {
    GtkWidget *button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_widget_set_focus_on_click(button, FALSE);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    g_signal_connect_object(button, "clicked", clicked, view, G_CONNECT_SWAPPED);
    return button;
}

// The find bar: a small box over the top right of the page.
GtkWidget *build_find_bar(Browser &b) {
    GtkWidget *bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_name(bar, "bramolet-recherche");
    gtk_style_context_add_class(gtk_widget_get_style_context(bar), "app-notification");
    gtk_widget_set_halign(bar, GTK_ALIGN_END);
    gtk_widget_set_valign(bar, GTK_ALIGN_START);
    gtk_widget_set_margin_end(bar, 16);
    b.entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(b.entry), find_placeholder);
    gtk_entry_set_width_chars(GTK_ENTRY(b.entry), 24);
    gtk_entry_set_icon_from_icon_name(GTK_ENTRY(b.entry), GTK_ENTRY_ICON_PRIMARY, "edit-find-symbolic");
    b.status = gtk_label_new("");
    gtk_label_set_width_chars(GTK_LABEL(b.status), 12);
    gtk_box_pack_start(GTK_BOX(bar), b.entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), b.status, FALSE, FALSE, 0);
    auto *view = b.view;
    gtk_box_pack_start(GTK_BOX(bar),
                       icon_button("go-up-symbolic", "Précédent", G_CALLBACK(+[](WebKitWebView *v) {
                                       if (Browser *s = browser_of(v)) step_find(*s, false);
                                   }),
                                   view),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar),
                       icon_button("go-down-symbolic", "Suivant", G_CALLBACK(+[](WebKitWebView *v) {
                                       if (Browser *s = browser_of(v)) step_find(*s, true);
                                   }),
                                   view),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar),
                       icon_button("window-close-symbolic", "Fermer", G_CALLBACK(+[](WebKitWebView *v) {
                                       if (Browser *s = browser_of(v)) close_find(*s);
                                   }),
                                   view),
                       FALSE, FALSE, 0);
    g_signal_connect_object(b.entry, "changed", G_CALLBACK(+[](GtkEditable *, gpointer v) {
                                if (Browser *s = browser_of(WEBKIT_WEB_VIEW(v))) search(*s);
                            }),
                            view, GConnectFlags(0));
    g_signal_connect_object(b.entry, "key-press-event", G_CALLBACK(on_entry_key), view, GConnectFlags(0));
    gtk_widget_show_all(bar);
    gtk_widget_hide(bar);
    for (GtkWidget *held : {bar, b.entry, b.status})
        b.kept.emplace_back(GTK_WIDGET(g_object_ref(held)));
    // Shown by the find keys only, not with the rest of the window.
    gtk_widget_set_no_show_all(bar, TRUE);
    return bar;
}

// Printing, through the system's print dialog. The dialog does not hold up
// the loop: the page is printed once the user confirms.

void on_print_response(GtkDialog *dialog, gint response, gpointer) {
    auto *operation = static_cast<WebKitPrintOperation *>(g_object_get_data(G_OBJECT(dialog), state_key));
    if (response == GTK_RESPONSE_OK && operation) {
        auto *unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
        GRef<GtkPrintSettings> settings(gtk_print_unix_dialog_get_settings(unix_dialog));
        if (GtkPrinter *printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog))
            gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
        webkit_print_operation_set_print_settings(operation, settings.get());
        webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(unix_dialog));
        // The operation lives until the engine has printed.
        g_signal_connect(g_object_ref(operation), "finished",
                         G_CALLBACK(+[](WebKitPrintOperation *op, gpointer) { g_object_unref(op); }), nullptr);
        webkit_print_operation_print(operation);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Takes the operation's reference.
void print(Browser &b, WebKitPrintOperation *operation) {
    GRef<WebKitPrintOperation> owned(operation);
    if (b.print_dialog) {
        gtk_window_present(GTK_WINDOW(b.print_dialog));
        return;
    }
    GtkWidget *dialog = gtk_print_unix_dialog_new("Imprimer", b.window);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    auto *unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_print_unix_dialog_set_embed_page_setup(unix_dialog, TRUE);
    if (GtkPrintSettings *settings = webkit_print_operation_get_print_settings(operation))
        gtk_print_unix_dialog_set_settings(unix_dialog, settings);
    if (GtkPageSetup *setup = webkit_print_operation_get_page_setup(operation))
        gtk_print_unix_dialog_set_page_setup(unix_dialog, setup);
    g_object_set_data_full(G_OBJECT(dialog), state_key, owned.release(), g_object_unref);
    g_signal_connect_object(dialog, "response", G_CALLBACK(on_print_response), b.view, GConnectFlags(0));
    // Answered, or gone with its window.
    g_signal_connect_object(dialog, "destroy", G_CALLBACK(+[](GtkWidget *d, gpointer v) {
                                if (Browser *s = browser_of(WEBKIT_WEB_VIEW(v)); s && s->print_dialog == d)
                                    s->print_dialog = nullptr;
                            }),
                            b.view, GConnectFlags(0));
    b.print_dialog = dialog;
    gtk_widget_show(dialog);
}

void perform(Browser &b, BrowserAction action) {
    WebKitWebView *view = b.view;
    switch (action) {
    case BrowserAction::ZoomIn:
        return webkit_web_view_set_zoom_level(view, zoom_in(webkit_web_view_get_zoom_level(view)));
    case BrowserAction::ZoomOut:
        return webkit_web_view_set_zoom_level(view, zoom_out(webkit_web_view_get_zoom_level(view)));
    case BrowserAction::ZoomReset:
        return webkit_web_view_set_zoom_level(view, 1.0);
    case BrowserAction::Find:
        return open_find(b);
    case BrowserAction::FindNext:
        return step_find(b, true);
    case BrowserAction::FindPrevious:
        return step_find(b, false);
    case BrowserAction::Print:
        return print(b, webkit_print_operation_new(view));
    case BrowserAction::Reload:
        return webkit_web_view_reload(view);
    case BrowserAction::ReloadBypassingCache:
        return webkit_web_view_reload_bypass_cache(view);
    case BrowserAction::Back:
        if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
        return;
    case BrowserAction::Forward:
        if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
        return;
    case BrowserAction::DeveloperTools:
        if (developer_tools_enabled(view)) webkit_web_inspector_show(webkit_web_view_get_inspector(view));
        return;
    }
}

// The window hears a key after its focused widget. The web view first hands
// every key to the page and answers that it took it; only when neither the
// page (preventDefault) nor the engine used it does the view send it again,
// and it then reaches this handler. So the page comes first.
gboolean on_window_key(GtkWidget *window, GdkEventKey *event, gpointer view) {
    Browser *b = browser_of(WEBKIT_WEB_VIEW(view));
    if (!b) return FALSE;
    const auto action = browser_action(chord_of(event), developer_tools_enabled(b->view));
    if (!action) return FALSE;
    // The engine uses Alt+Left and Alt+Right itself (it scrolls): the page's
    // script decides those (add_history_keys_script); here they come from
    // the find bar.
    const bool history = *action == BrowserAction::Back || *action == BrowserAction::Forward;
    if (history && gtk_window_get_focus(GTK_WINDOW(window)) == GTK_WIDGET(b->view)) return FALSE;
    perform(*b, *action);
    return TRUE;
}

// The engine hands every wheel event to the page and never back: Ctrl with
// the wheel zooms before the page sees it.
gboolean on_view_scroll(WebKitWebView *view, GdkEventScroll *event, gpointer) {
    if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
    Browser *b = browser_of(view);
    if (!b) return FALSE;
    int steps = 0;
    switch (event->direction) {
    case GDK_SCROLL_UP:
        steps = 1;
        break;
    case GDK_SCROLL_DOWN:
        steps = -1;
        break;
    case GDK_SCROLL_SMOOTH:
        b->wheel -= event->delta_y;
        while (b->wheel >= 1) {
            ++steps;
            b->wheel -= 1;
        }
        while (b->wheel <= -1) {
            --steps;
            b->wheel += 1;
        }
        break;
    default:
        break;
    }
    for (; steps > 0; --steps)
        perform(*b, BrowserAction::ZoomIn);
    for (; steps < 0; ++steps)
        perform(*b, BrowserAction::ZoomOut);
    return TRUE;
}

// The mouse's back (8) and forward (9) buttons: the engine hands them to the
// page as primary-button clicks, so the shell takes them whole.
constexpr guint back_button = 8, forward_button = 9;

gboolean on_view_button(WebKitWebView *view, GdkEventButton *event, gpointer) {
    if (event->button != back_button && event->button != forward_button) return FALSE;
    Browser *b = browser_of(view);
    if (b && event->type == GDK_BUTTON_RELEASE)
        perform(*b, event->button == back_button ? BrowserAction::Back : BrowserAction::Forward);
    return TRUE;
}

// A new page: the old one's matches are gone; Enter searches the new one.
void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer) {
    Browser *b = browser_of(view);
    if (!b || event != WEBKIT_LOAD_COMMITTED) return;
    b->find = {};
    gtk_label_set_text(GTK_LABEL(b->status), "");
}

gboolean on_page_print(WebKitWebView *view, WebKitPrintOperation *operation, gpointer) {
    Browser *b = browser_of(view);
    if (!b) return FALSE;
    print(*b, WEBKIT_PRINT_OPERATION(g_object_ref(operation)));
    return TRUE;
}

} // namespace

void add_browser_behaviour(GtkWindow *window, WebKitWebView *view) {
    auto state = std::make_unique<Browser>();
    state->window = window;
    state->view = view;
    GtkWidget *overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    state->bar = build_find_bar(*state);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), state->bar);
    gtk_container_add(GTK_CONTAINER(window), overlay);

    Browser *b = state.release();
    g_object_set_data_full(G_OBJECT(view), state_key, b, [](gpointer p) { delete static_cast<Browser *>(p); });
    // Connected to the view's life: the window may outlive it for a moment.
    g_signal_connect_object(window, "key-press-event", G_CALLBACK(on_window_key), view, G_CONNECT_AFTER);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_view_scroll), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_button), nullptr);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_view_button), nullptr);
    g_signal_connect(view, "print", G_CALLBACK(on_page_print), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    WebKitFindController *finder = webkit_web_view_get_find_controller(view);
    g_signal_connect(finder, "found-text", G_CALLBACK(on_found), view);
    g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(on_not_found), view);
}

void add_history_keys_script(WebKitUserContentManager *content) {
    // The engine uses Alt+Left and Alt+Right for itself (it scrolls) and then
    // never tells the window whether the page cancelled them: the page's own
    // document decides, once every listener of the page has run. A private
    // world, so the page neither sees nor changes it; every frame, as a key
    // stays in the frame that has the focus.
    static const char *script = R"(addEventListener('keydown', (e) => {
  if (!e.isTrusted || !e.altKey || e.ctrlKey || e.shiftKey || e.metaKey) return;
  const step = e.key === 'ArrowLeft' ? -1 : e.key === 'ArrowRight' ? 1 : 0;
  if (step) setTimeout(() => { if (!e.defaultPrevented) history.go(step); });
}, true);)";
    const UserScriptRef keys(webkit_user_script_new_for_world(script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                              "bramolet-historique", nullptr, nullptr));
    webkit_user_content_manager_add_script(content, keys.get());
}

WebKitWebView *web_view_in(GtkWindow *window) {
    GtkWidget *child = GTK_WIDGET(window);
    while (child && GTK_IS_BIN(child) && !WEBKIT_IS_WEB_VIEW(child))
        child = gtk_bin_get_child(GTK_BIN(child));
    return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

std::optional<FindBarText> find_bar_of(WebKitWebView *view) {
    Browser *b = view ? browser_of(view) : nullptr;
    if (!b || !gtk_widget_get_visible(b->bar)) return std::nullopt;
    return FindBarText{gtk_entry_get_text(GTK_ENTRY(b->entry)), gtk_label_get_text(GTK_LABEL(b->status))};
}

} // namespace bramolet::platform::gtk
