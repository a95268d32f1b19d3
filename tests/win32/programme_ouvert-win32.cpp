// Stands in for the program while it runs, in the installer's tests, under
// the program's own file name: it holds what the running program holds (its
// file, and its single-instance guard, the mutex and the message window,
// taken by the program's own code, so that their names are the program's),
// appends its start to the journal as programme_remplacant-win32.cpp does,
// then stays until the test sets the event that BRAMOLET_OUVERT_FIN names.
// The record's first line is "ouvert", followed by " echec=<status>" when
// the installer that started it said that it failed
// (BRAMOLET_ECHEC_INSTALLATION). A start that finds the guard taken, as a
// later launch does, records itself and ends.

#include "platform/single_instance-win32.hpp"
#include "platform/win32/win32.hpp"

#include <windows.h>

#include <memory>
#include <string>

#ifndef IDENTIFIANT
#error "IDENTIFIANT is the build's identifier, which names the guard"
#endif

namespace {

namespace guard = bramolet::platform::single_instance_win32;
using bramolet::platform::win32::utf8_of_wide;

std::wstring variable(const wchar_t *name) {
    std::wstring value(32768, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

bool record(const std::wstring &journal) {
    std::wstring folder(32768, L'\0');
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    std::string build = "ouvert";
    if (const std::wstring status = variable(L"BRAMOLET_ECHEC_INSTALLATION"); !status.empty())
        build += " echec=" + utf8_of_wide(status);
    const std::string line = build + "\n" + utf8_of_wide(folder) + "\n" + utf8_of_wide(::GetCommandLineW()) + "\n";
    const HANDLE file = ::CreateFileW(journal.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == line.size();
}

} // namespace

int main() {
    const std::wstring journal = variable(L"BRAMOLET_JOURNAL_LANCEMENTS");
    if (journal.empty()) return 2;
    const guard::GuardNames names = guard::guard_names(IDENTIFIANT);
    auto mutex = guard::take_mutex(names.mutex);
    if (!mutex) return 5;
    std::unique_ptr<guard::Listener> listener;
    if (*mutex) {
        auto started = guard::Listener::start(names, [](bramolet::platform::LaunchMessage) { return false; });
        if (!started) return 6;
        listener = std::move(*started);
    }
    // Recorded once the guard is held: the test waits for the record.
    if (!record(journal)) return 4;
    if (!*mutex) return 0;
    if (const std::wstring end = variable(L"BRAMOLET_OUVERT_FIN"); !end.empty()) {
        const HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, end.c_str());
        if (!event) return 7;
        // Bounded, so that a test that fails never leaves it behind for long.
        ::WaitForSingleObject(event, 120000);
        ::CloseHandle(event);
    }
    return 0;
}
