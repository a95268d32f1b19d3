#pragma once
// The first bytes of each kind of package, and a file read whole, for the
// installer's tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace bramolet::essais {

inline const std::string elf = std::string("\x7F"
                                           "ELF\x02\x01\x01",
                                           7) +
                               std::string(100, 'e');
inline const std::string exe = "MZ" + std::string(100, 'x');
inline const std::string msi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, 'm');

inline std::string lire(const std::filesystem::path &chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(flux), {}};
}

} // namespace bramolet::essais
