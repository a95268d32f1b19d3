#pragma once
// What the Windows tests read of the windows on the screen under wine: a
// process's visible dialog box, the box's texts, buttons and icon.

#include "platform/win32/win32.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bramolet::platform::test_boxes {

using namespace std::chrono_literals;

// A started process, its handle and its number.
struct Child {
    win32::Handle process;
    DWORD id = 0;
};

// An argument of a command line, quoted as the C runtime reads it back.
inline std::wstring quoted(const std::wstring &arg) {
    std::wstring out = L"\"";
    for (const wchar_t c : arg) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

// Starts `program` with `args`; an empty Child when it could not start.
inline Child start_program(const std::filesystem::path &program, const std::vector<std::wstring> &args) {
    std::wstring command = quoted(program.native());
    for (const auto &arg : args)
        command += L" " + quoted(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started))
        return {};
    ::CloseHandle(started.hThread);
    return {win32::Handle(started.hProcess), started.dwProcessId};
}

// What the message box template calls its text.
inline constexpr int box_text_id = 0xFFFF;

inline std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

inline std::wstring text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The top-level windows (no `parent`) or `parent`'s child windows that `keep`
// accepts, in the system's order.
inline std::vector<HWND> windows_where(HWND parent, const std::function<bool(HWND)> &keep) {
    struct Search {
        const std::function<bool(HWND)> &keep;
        std::vector<HWND> found;
    } search{keep, {}};
    const WNDENUMPROC each = [](HWND window, LPARAM data) -> BOOL {
        auto *s = reinterpret_cast<Search *>(data);
        if (s->keep(window)) s->found.push_back(window);
        return TRUE;
    };
    if (parent)
        ::EnumChildWindows(parent, each, reinterpret_cast<LPARAM>(&search));
    else
        ::EnumWindows(each, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first top-level window that `keep` accepts, once there is one.
inline HWND first_window_where(const std::function<bool(HWND)> &keep, std::chrono::milliseconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (const auto found = windows_where(nullptr, keep); !found.empty()) return found.front();
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        std::this_thread::sleep_for(50ms);
    }
}

inline DWORD process_of(HWND window) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process;
}

// A dialog box on the screen (the system's dialog class, visible).
inline bool is_visible_dialog(HWND window) {
    return class_of(window) == L"#32770" && ::IsWindowVisible(window);
}

// The dialog box that the process shows, once it shows one.
inline HWND box_of(DWORD process, std::chrono::seconds patience) {
    return first_window_where([process](HWND w) { return process_of(w) == process && is_visible_dialog(w); }, patience);
}

inline std::vector<HWND> visible_buttons(HWND box) {
    return windows_where(box, [](HWND child) { return class_of(child) == L"Button" && ::IsWindowVisible(child); });
}

// The template's icon is a static control of the icon kind, whose number
// differs between systems.
inline bool shows_an_icon(HWND box) {
    return !windows_where(box, [](HWND child) {
                const auto style = ::GetWindowLongPtrW(child, GWL_STYLE);
                return class_of(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON && ::IsWindowVisible(child) &&
                       ::SendMessageW(child, STM_GETICON, 0, 0) != 0;
            }).empty();
}

// The text of the box's message.
inline std::wstring box_message(HWND box) {
    wchar_t text[4096] = {};
    ::GetDlgItemTextW(box, box_text_id, text, 4096);
    return text;
}

} // namespace bramolet::platform::test_boxes
