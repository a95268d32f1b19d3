// Waiting for a dialog from any thread.

#include "platform/dialogs.hpp"

#include <future>

namespace bramolet::platform {

bool Dialogs::blocking_show(App &app, MessageDialog dialog) {
    if (app.on_ui_thread()) return show_on_ui_thread(app, dialog);

    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    // The work alone owns the promise: if the loop ends and drops the work
    // unrun, the promise dies with it and the wait below ends as a refusal.
    app.post([this, app, answer = std::move(answer), dialog = std::move(dialog)]() mutable {
        answer->set_value(show_on_ui_thread(app, dialog));
    });
    try {
        return future.get();
    } catch (const std::future_error &) {
        return false;
    }
}

} // namespace bramolet::platform
