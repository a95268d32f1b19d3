// The URL opener on Windows: the shell's default action (no verb) for an
// address or a file, in a normally shown window, without waiting for the
// program that opens it.

#include "platform/opener.hpp"
#include "platform/win32/win32.hpp"

#include <objbase.h>
#include <shellapi.h>

#include <cctype>
#include <thread>

namespace bramolet::platform {

namespace {

// "scheme:" with a scheme of two letters or more: "C:" is a drive.
bool is_address(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (const char c : text.substr(1, colon - 1))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// A relative path is the current folder's: the handler may start elsewhere.
std::wstring full_path(const std::wstring &path) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) return path;
    full.resize(written);
    return full;
}

void shell_open(const std::wstring &target) {
    // The shell's handlers may be COM objects that want a single-threaded apartment.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No error box of the shell's: a failure shows nothing. The call returns
    // once the handler is started, which this thread waits for alone.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = nullptr;
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    (void)::ShellExecuteExW(&info);
    if (SUCCEEDED(com)) ::CoUninitialize();
}

class ShellOpener final : public Opener {
public:
    void open(const std::string &address_or_path) override {
        std::wstring target = win32::wide_of_utf8(address_or_path);
        if (target.empty()) return;
        if (!is_address(address_or_path)) target = full_path(target);
        // Starting a handler can take a while: never on the caller's (UI) thread.
        std::thread([target = std::move(target)] { shell_open(target); }).detach();
    }
};

} // namespace

std::shared_ptr<Opener> make_system_opener() {
    return std::make_shared<ShellOpener>();
}

} // namespace bramolet::platform
