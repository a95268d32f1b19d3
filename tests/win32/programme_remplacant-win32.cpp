// Stands in for the program in the installer's tests, under the program's
// own file name: each start appends one record to the file that the
// environment variable BRAMOLET_JOURNAL_LANCEMENTS names, three lines in
// UTF-8: the build it is (VARIANTE), its working folder, its command line.
// With BRAMOLET_REMPLACANT_RESTE=N it then stays N milliseconds, as a
// program that is still running.

#include "../support/utf8-win32.hpp"

#include <windows.h>

#include <cstdlib>
#include <string>

#ifndef VARIANTE
#error "VARIANTE names the build of the stand-in"
#endif

namespace {

using bramolet::support::utf8_of;

std::wstring variable(const wchar_t *name) {
    std::wstring value(32768, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

} // namespace

int main() {
    const std::wstring journal = variable(L"BRAMOLET_JOURNAL_LANCEMENTS");
    if (journal.empty()) return 2;
    std::wstring folder(32768, L'\0');
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    const std::string record =
        std::string(VARIANTE) + "\n" + utf8_of(folder) + "\n" + utf8_of(::GetCommandLineW()) + "\n";
    const HANDLE file = ::CreateFileW(journal.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    ::CloseHandle(file);
    if (const std::wstring stay = variable(L"BRAMOLET_REMPLACANT_RESTE"); !stay.empty())
        ::Sleep(static_cast<DWORD>(std::wcstoul(stay.c_str(), nullptr, 10)));
    return ok && written == record.size() ? 0 : 4;
}
