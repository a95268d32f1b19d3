/*
 * Shows an error in a modal GTK dialog and returns once it is dismissed, or prints the text alone
 * to standard error when GTK cannot start.
 */
#include "platform/message_box.hpp"

#include <gtk/gtk.h>

#include <cstdio>

namespace bramolet::platform {

void show_error_box(const std::string &caption, const std::string &text) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    GtkWidget *box =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // Draining the queue lets the closing reach the screen even if no main loop runs afterwards.
    while (gtk_events_pending())
        gtk_main_iteration();
}

} // namespace bramolet::platform
