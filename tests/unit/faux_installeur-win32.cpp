// An installer for the hand-off's tests: writes down, in UTF-8, the file it
// runs from and its whole command line as the system gives it
// (GetCommandLineW), one per line, into the journal named by the variable
// BRAMOLET_JOURNAL_INSTALLEUR. It installs nothing.

#include "../support/utf8-win32.hpp"

#include <windows.h>

#include <string>

using bramolet::support::utf8_of;

int main() {
    wchar_t journal[MAX_PATH * 4] = {};
    if (!::GetEnvironmentVariableW(L"BRAMOLET_JOURNAL_INSTALLEUR", journal, MAX_PATH * 4)) return 2;
    wchar_t self[MAX_PATH * 4] = {};
    const DWORD self_length = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    const std::string text = utf8_of(std::wstring(self, self_length)) + "\n" + utf8_of(::GetCommandLineW()) + "\n";
    // Written whole under another name, then renamed: the test never reads half of it.
    const std::wstring partial = std::wstring(journal) + L".partiel";
    const HANDLE file =
        ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    if (!ok || written != text.size()) return 4;
    return ::MoveFileExW(partial.c_str(), journal, MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
