// The executable and the command line through the Win32 process calls.

#include "platform/command_line.hpp"
#include "platform/downloads.hpp"
#include "platform/process.hpp"
#include "platform/system_error.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/win32.hpp"

#include <shellapi.h>

#include <string>
#include <vector>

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

Result<void> start_copy_of_this_program(const std::filesystem::path &executable,
                                        const std::vector<std::string> &arguments, const UserEnvironment &user) {
    (void)user; // nothing changed: the new copy inherits this environment as it is
    const std::filesystem::path program = executable.empty() ? this_program_file() : executable;
    std::vector<std::string> line{utf8_of(program)};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::wstring command_line = win32::wide_of_utf8(windows_command_line(line));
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

Result<void> continue_as_program(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
                                 const UserEnvironment &user) {
    if (executable.empty()) return fail("no program to continue as");
    // Windows has no exec: the program starts anew and this process, which
    // holds nothing yet but its guard, ends. Should the new one find the
    // guard still held for that moment, it runs on its own.
    if (auto started = start_copy_of_this_program(executable, arguments, user); !started) return started;
    ::ExitProcess(0);
}

std::optional<std::string> take_environment_variable(const char *name) {
    const std::wstring wide(name, name + std::char_traits<char>::length(name)); // the names given are ASCII
    std::wstring value(64, L'\0');
    // An empty value also answers 0, and leaves the last error as it was.
    ::SetLastError(ERROR_SUCCESS);
    DWORD length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length >= value.size()) {
        value.resize(length);
        length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    }
    value.resize(length < value.size() ? length : 0);
    // The processes it starts take their environment from the system's
    // block, which this empties.
    ::SetEnvironmentVariableW(wide.c_str(), nullptr);
    return win32::utf8_of_wide(value);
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

std::filesystem::path system_program(std::string_view file_name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::filesystem::path(file_name);
    return std::filesystem::path(folder) / std::filesystem::path(file_name);
}

Result<void> start_installer(const std::filesystem::path &program, const std::string &parameters) {
    const std::wstring wide_parameters = win32::wide_of_utf8(parameters);
    if (wide_parameters.empty() && !parameters.empty()) return fail("the installer's command line is not UTF-8");
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    // No box of the shell's own on failure: the caller reports it. Done
    // before returning, since the process ends right after.
    start.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"open";
    start.lpFile = program.c_str();
    start.lpParameters = wide_parameters.c_str();
    start.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&start)) {
        // The system's messages name the file "%1".
        std::string text = system_error_text("ShellExecuteExW");
        const auto name = win32::utf8_of_wide(program.native());
        for (auto at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + name.size()))
            text.replace(at, 2, name);
        return fail(text);
    }
    return {};
}

} // namespace bramolet::platform
