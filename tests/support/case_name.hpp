#pragma once
// Readable names for parameterized cases: CTest then lists
// "Adresses/SurNavigation.DecideEtAgit/3_https_bramolet_fr_" instead of a
// dump of the parameter's bytes.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace bramolet::support {

// The case's index (which keeps names unique), then its text with letters
// and digits kept and every other run of bytes made one "_".
[[nodiscard]] inline std::string case_name(std::size_t index, std::string_view text) {
    std::string name = std::to_string(index);
    bool gap = true;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
            if (gap) name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

// A name generator for cases that carry their own text: `member` names it.
template <auto member> struct NamedBy {
    template <class Info> std::string operator()(const Info &info) const {
        return case_name(info.index, info.param.*member);
    }
};

} // namespace bramolet::support
