#pragma once
// What the Windows tests read of another process's boxes under wine: its
// visible dialog box, the box's texts, buttons and icon.

#include "platform/win32/win32.hpp"

#include <chrono>
#include <filesystem>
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

// The dialog box that the process shows, once it shows one.
inline HWND box_of(DWORD process, std::chrono::seconds patience) {
    struct Search {
        DWORD process;
        HWND found = nullptr;
    } search{process};
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!search.found && std::chrono::steady_clock::now() < end) {
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto *s = reinterpret_cast<Search *>(data);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (owner != s->process || class_of(window) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.found) std::this_thread::sleep_for(50ms);
    }
    return search.found;
}

inline std::vector<HWND> visible_buttons(HWND box) {
    std::vector<HWND> buttons;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            if (class_of(child) == L"Button" && ::IsWindowVisible(child))
                reinterpret_cast<std::vector<HWND> *>(data)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&buttons));
    return buttons;
}

// The template's icon is a static control of the icon kind, whose number
// differs between systems.
inline bool shows_an_icon(HWND box) {
    bool shown = false;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            const auto style = ::GetWindowLongPtrW(child, GWL_STYLE);
            if (class_of(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON && ::IsWindowVisible(child) &&
                ::SendMessageW(child, STM_GETICON, 0, 0) != 0)
                *reinterpret_cast<bool *>(data) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

// The text of the box's message.
inline std::wstring box_message(HWND box) {
    wchar_t text[4096] = {};
    ::GetDlgItemTextW(box, box_text_id, text, 4096);
    return text;
}

} // namespace bramolet::platform::test_boxes
