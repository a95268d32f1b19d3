// The executable and the command line through the Win32 process calls.

#include "platform/process.hpp"
#include "platform/system_error.hpp"
#include "platform/win32/win32.hpp"

#include <string>

namespace bramolet::platform {

std::filesystem::path this_program_file() {
    // The buffer grows until the whole path fits (long paths exceed MAX_PATH).
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

Result<void> start_copy_of_this_program(const std::filesystem::path &executable, const UserEnvironment &user) {
    (void)user; // nothing changed: the new copy inherits this environment as it is
    const std::filesystem::path program = executable.empty() ? this_program_file() : executable;
    // The same command line as this process's, program name included: the
    // new copy parses it exactly as this one did.
    std::wstring command_line = ::GetCommandLineW();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started))
        return fail(system_error_text("CreateProcessW"));
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return {};
}

void name_this_thread(const char *name) {
    // SetThreadDescription came with Windows 10 1607 and is not in every
    // import library: looked up, and skipped where it is missing.
    using Describe = HRESULT(WINAPI *)(HANDLE, PCWSTR);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto describe =
        kernel ? reinterpret_cast<Describe>(reinterpret_cast<void *>(::GetProcAddress(kernel, "SetThreadDescription")))
               : nullptr;
    if (!describe) return;
    const std::wstring wide(name, name + std::char_traits<char>::length(name)); // the names given are ASCII
    (void)describe(::GetCurrentThread(), wide.c_str());
}

} // namespace bramolet::platform
