// Message dialogs as task dialogs of the common controls (version 6), whose
// buttons carry the program's own labels. Run modally on the UI thread.

#include "platform/dialogs.hpp"
#include "platform/win32/win32.hpp"
#include "platform/win32/window-win32.hpp"

#include <commctrl.h>

#include <vector>

namespace bramolet::platform {

namespace {

using TaskDialogCall = HRESULT(WINAPI *)(const TASKDIALOGCONFIG *, int *, int *, BOOL *);

// Only the common controls 6 have task dialogs, and a program gets them
// through its manifest. Looked up, not imported: without them the program
// still starts, and falls back on a message box with the system's labels.
TaskDialogCall task_dialog() {
    const HMODULE controls = ::LoadLibraryW(L"comctl32.dll");
    if (!controls) return nullptr;
    return reinterpret_cast<TaskDialogCall>(
        reinterpret_cast<void (*)()>(::GetProcAddress(controls, "TaskDialogIndirect")));
}

HWND owner_window(App &app, const MessageDialog &dialog) {
    if (!dialog.owner) return nullptr;
    const auto window = app.window(*dialog.owner);
    return window ? win32::window_handle(*window) : nullptr;
}

bool message_box(HWND owner, const MessageDialog &dialog, const std::wstring &title, const std::wstring &message) {
    UINT style = dialog.cancel_label ? MB_OKCANCEL : MB_OK;
    style |= dialog.kind == MessageKind::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    return ::MessageBoxW(owner, message.c_str(), title.c_str(), style) == IDOK;
}

class TaskDialogs final : public Dialogs {
protected:
    bool show_on_ui_thread(App &app, const MessageDialog &dialog) override {
        const HWND owner = owner_window(app, dialog);
        const std::wstring title = win32::wide_of_utf8(dialog.title);
        const std::wstring message = win32::wide_of_utf8(dialog.message);
        static const TaskDialogCall show = task_dialog();
        if (!show) return message_box(owner, dialog, title, message);

        const std::wstring ok = dialog.ok_label ? win32::wide_of_utf8(*dialog.ok_label) : std::wstring();
        const std::wstring cancel = dialog.cancel_label ? win32::wide_of_utf8(*dialog.cancel_label) : std::wstring();
        std::vector<TASKDIALOG_BUTTON> buttons;
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = owner;
        // Escape and the close button answer as the cancelling button would.
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
        config.pszWindowTitle = title.c_str();
        config.pszMainIcon = dialog.kind == MessageKind::Error ? TD_ERROR_ICON : TD_INFORMATION_ICON;
        config.pszContent = message.c_str();
        // The system's own, translated "OK" when the program gives no label.
        if (dialog.ok_label)
            buttons.push_back({IDOK, ok.c_str()});
        else
            config.dwCommonButtons = TDCBF_OK_BUTTON;
        if (dialog.cancel_label) buttons.push_back({IDCANCEL, cancel.c_str()});
        config.cButtons = static_cast<UINT>(buttons.size());
        config.pButtons = buttons.empty() ? nullptr : buttons.data();
        config.nDefaultButton = IDOK;

        int pressed = 0;
        if (FAILED(show(&config, &pressed, nullptr, nullptr))) return message_box(owner, dialog, title, message);
        return pressed == IDOK;
    }
};

} // namespace

std::shared_ptr<Dialogs> make_system_dialogs() {
    return std::make_shared<TaskDialogs>();
}

} // namespace bramolet::platform
