// IDNA through libidn2.

#include "platform/idna.hpp"
#include "platform/url_text.hpp"

#include <idn2.h>

#include <cstdlib>
#include <memory>

namespace bramolet::platform {

namespace {

using namespace url_text;

bool is_ascii(std::string_view s) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // for ASCII.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

std::optional<std::string> domain_to_ascii(const std::string &domain) {
    // An ASCII name with no "xn--" label only needs lower-casing.
    bool punycode = false;
    for (auto label : split(domain, '.')) {
        // The size test comes first because four characters are read; "XN--" in capitals counts
        // too.
        if (label.size() >= 4 && to_lower(label[0]) == 'x' && to_lower(label[1]) == 'n' && label[2] == '-' &&
            label[3] == '-')
            punycode = true;
    }
    if (is_ascii(domain) && !punycode) {
        std::string out = domain;
        for (char &c : out)
            c = to_lower(c);
        return out;
    }
    // Transitional rules are tried only when the nontransitional pass fails, so "faß.de" becomes
    // "xn--fa-hia.de" and not "fass.de".
    for (int flags : {IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT, int{IDN2_TRANSITIONAL}}) {
        char *out = nullptr;
        int rc = idn2_to_ascii_8z(domain.c_str(), &out, flags);
        // Frees the library's buffer on every way out, which is why the name is copied into a
        // string before returning.
        std::unique_ptr<char, decltype(&std::free)> guard(out, &std::free);
        if (rc == IDN2_OK && out != nullptr) {
            std::string result = out;
            for (char &c : result)
                c = to_lower(c);
            return result;
        }
    }
    return std::nullopt;
}

} // namespace bramolet::platform
