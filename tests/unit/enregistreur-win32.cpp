// A default application for the opener's tests: appends the one argument it
// is started with, in UTF-8, as a line to the journal named first.
//   enregistreur.exe JOURNAL ARGUMENT

#include "../support/utf8-win32.hpp"

#include <windows.h>

#include <shellapi.h>

#include <string>

int main() {
    int count = 0;
    wchar_t **args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!args || count != 3) return 2;
    std::string line = bramolet::support::utf8_of(args[2]) + '\n';
    const HANDLE journal = ::CreateFileW(args[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (journal == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(journal, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(journal);
    return ok && written == line.size() ? 0 : 4;
}
