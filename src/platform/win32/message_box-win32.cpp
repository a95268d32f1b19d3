// The failure report before any window exists: a system error box.

#include "platform/message_box.hpp"
#include "platform/win32/win32.hpp"

#include <cstdio>

namespace bramolet::platform {

void show_error_box(const std::string &caption, const std::string &text) {
    const int answer = ::MessageBoxW(nullptr, win32::wide_of_utf8(text).c_str(), win32::wide_of_utf8(caption).c_str(),
                                     MB_OK | MB_ICONERROR);
    // No box could be shown (no desktop): the text is not lost.
    if (answer <= 0) std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

} // namespace bramolet::platform
