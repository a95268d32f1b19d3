// Message dialogs as GtkMessageDialog, run modally on the UI thread.

#include "platform/dialogs.hpp"
#include "platform/gtk/window-gtk.hpp"

#include <gtk/gtk.h>

namespace bramolet::platform {

namespace {

// Button labels take mnemonics: a literal "_" is written "__".
std::string without_mnemonic(const std::string &label) {
    std::string escaped;
    for (const char c : label) {
        if (c == '_') escaped += '_';
        escaped += c;
    }
    return escaped;
}

GtkWindow *owner_window(App &app, const MessageDialog &dialog) {
    if (!dialog.owner) return nullptr;
    const auto window = app.window(*dialog.owner);
    return window ? gtk::gtk_window_of(*window) : nullptr;
}

class GtkDialogs final : public Dialogs {
protected:
    bool show_on_ui_thread(App &app, const MessageDialog &dialog) override {
        GtkWindow *owner = owner_window(app, dialog);
        const auto type = dialog.kind == MessageKind::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO;
        GtkWidget *widget =
            gtk_message_dialog_new(owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                   GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
        // Kept alive while it runs: the owner's destruction destroys it too.
        const gtk::GRef<GtkWidget> held(GTK_WIDGET(g_object_ref_sink(widget)));
        GtkDialog *box = GTK_DIALOG(widget);
        gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
        if (dialog.cancel_label)
            gtk_dialog_add_button(box, without_mnemonic(*dialog.cancel_label).c_str(), GTK_RESPONSE_CANCEL);
        // GTK's own, translated "OK" when the program gives no label.
        const std::string ok = dialog.ok_label ? without_mnemonic(*dialog.ok_label) : g_dgettext("gtk30", "_OK");
        gtk_dialog_add_button(box, ok.c_str(), GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(box, GTK_RESPONSE_OK);

        // Escape and the close button answer GTK_RESPONSE_DELETE_EVENT.
        const int response = gtk_dialog_run(box);
        gtk_widget_destroy(widget);
        return response == GTK_RESPONSE_OK;
    }
};

} // namespace

std::shared_ptr<Dialogs> make_system_dialogs() {
    return std::make_shared<GtkDialogs>();
}

} // namespace bramolet::platform
