#pragma once
// Native message dialogs: a message with a title, an information or error
// icon, an OK button and an optional cancelling button, each with a label of
// the program's own, optionally owned by one of the program's windows.

#include "platform/app.hpp"

#include <memory>
#include <optional>
#include <string>

namespace bramolet::platform {

enum class MessageKind { Info, Error };

struct MessageDialog {
    std::string message = {};
    std::string title = {};
    MessageKind kind = MessageKind::Info;
    std::optional<std::string> ok_label = {};     // absent: the platform's own "OK"
    std::optional<std::string> cancel_label = {}; // absent: the OK button alone
    std::optional<std::string> owner = {};        // label of the owning window
};

class Dialogs : public Component {
public:
    // Shows the dialog on the UI thread and waits for the answer: true only
    // for the OK button; the cancelling button, Escape or closing the dialog
    // give false, and so does an application that ends before showing it.
    // From another thread the caller waits, holding nothing, while the UI
    // thread runs the dialog; on the UI thread the dialog runs its own loop.
    bool blocking_show(App &app, MessageDialog dialog);

protected:
    // UI thread: shows the dialog and returns when it is answered. An owner
    // that does not exist (any more) gives a dialog without an owner.
    virtual bool show_on_ui_thread(App &app, const MessageDialog &dialog) = 0;
};

// The platform's own dialogs (provided by the linked backend).
[[nodiscard]] std::shared_ptr<Dialogs> make_system_dialogs();

} // namespace bramolet::platform
